/*
 * Shows the key settings as a form and turns the form's contents back into settings. The
 * constructor fills one field per action from the settings it is given, and from then on the
 * widgets alone hold the user's choice. entries() reads them into strings, and chosen() parses
 * those same strings, so what is stored and what is put to use cannot drift apart. The label at
 * the bottom is shared between the desktop's note and the problems found with the keys.
 */
#include "app/key_fields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeySequenceEdit>
#include <QLabel>

namespace kestrune {

namespace {

QString action_label(KeyAction action) {
    switch (action) {
        case KeyAction::Recognise:
            return QStringLiteral("文字识别");
        case KeyAction::Screenshot:
            return QStringLiteral("截图");
        case KeyAction::Clipboard:
            return QStringLiteral("识别剪贴板");
        case KeyAction::Repeat:
            break;
    }
    // Repeat leaves the switch for this return, so that every path yields a label.
    return QStringLiteral("重复识别");
}

}  // namespace

KeyFields::KeyFields(const KeySettings& keys, const QFont& font, int label_width,
                     const QString& desktop_note, QWidget* parent)
    : QWidget(parent), m_desktop_note(desktop_note) {
    setObjectName(QStringLiteral("key_fields"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    global = new QCheckBox(QStringLiteral("在其他程序中也可用（全局快捷键）"), this);
    global->setObjectName(QStringLiteral("keys_global"));
    global->setFont(font);
    global->setChecked(keys.global);
    grid->addWidget(global, 0, 0, 1, 2);
    int row = 1;
    for (const KeyAction action : kKeyActions) {
        auto* label = new QLabel(action_label(action), this);
        label->setFont(font);
        label->setFixedWidth(label_width);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QKeySequenceEdit(keys.key(action), this);
        edit->setObjectName(QStringLiteral("key_") + key_entry_name(action));
        edit->setFont(font);
        edit->setFixedWidth(label_width * 2);
        // One combination: the edit would otherwise wait for up to four in a row.
        connect(edit, &QKeySequenceEdit::editingFinished, edit, [edit] {
            // Ctrl+K, Ctrl+B is cut to Ctrl+K; a cleared field has a count of 0 and stays empty.
            if (edit->keySequence().count() > 1)
                edit->setKeySequence(QKeySequence(edit->keySequence()[0]));
        });
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, Qt::AlignLeft);
        // The action's value is the index, here and in entries(), so the values must run from 0 to
        // below kKeyActions.size().
        edits[size_t(action)] = edit;
        ++row;
    }
    note = new QLabel(desktop_note, this);
    note->setObjectName(QStringLiteral("keys_note"));
    note->setFont(font);
    note->setWordWrap(true);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, QColor(QStringLiteral("red")));
    note->setPalette(red);
    grid->addWidget(note, row, 0, 1, 2);
    // Column 2 is empty and takes the spare width, which keeps labels and fields together at the
    // left.
    grid->setColumnStretch(2, 1);
}

KeySettings KeyFields::chosen() const {
    // Read back as the file is read at start: the same rules for a key that cannot serve.
    std::vector<std::pair<QString, QString>> read;
    for (const SettingEntry& entry : entries())
        read.emplace_back(entry.name, entry.value);
    return key_settings_from(read, nullptr);
}

std::vector<SettingEntry> KeyFields::entries() const {
    const QString section = QStringLiteral("keys");
    std::vector<SettingEntry> out;
    out.push_back({section, QStringLiteral("global"),
                   global->isChecked() ? QStringLiteral("true") : QStringLiteral("false")});
    for (const KeyAction action : kKeyActions) {
        const QKeySequence key = edits[size_t(action)]->keySequence();
        // key[0] needs a non-empty sequence, hence the test; an action without a key gets an empty
        // value. Taking the first combination here also covers a call made before editingFinished
        // has shortened the field.
        out.push_back({section, key_entry_name(action),
                       key.isEmpty() ? QString() : key_text(QKeySequence(key[0]))});
    }
    return out;
}

void KeyFields::show_problems(const QStringList& problems) {
    QStringList said;
    for (const QString& problem : problems) {
        if (!problem.isEmpty())
            said << problem;
    }
    // The position in the list is lost in joining, so each problem's text has to make clear by
    // itself which key it concerns.
    note->setText(said.isEmpty() ? m_desktop_note : said.join(QLatin1Char('\n')));
}

}  // namespace kestrune
