/*
 * Turns the entries of the [keys] section into one key per action. key_settings_from starts from a
 * KeySettings that already holds the defaults, overwrites a slot only when its entry passes the
 * checks, and settles clashes last, when configured keys and remaining defaults stand side by
 * side. Names of refused entries gather in one list, which becomes the message for the user.
 */
#include "core/key_settings.h"

#include <QStringList>

#include <optional>

namespace kestrune {

QString key_entry_name(KeyAction action) {
    switch (action) {
        case KeyAction::Recognise:
            return QStringLiteral("recognise");
        case KeyAction::Screenshot:
            return QStringLiteral("screenshot");
        case KeyAction::Clipboard:
            return QStringLiteral("clipboard");
        case KeyAction::Repeat:
            break;
    }
    return QStringLiteral("repeat");
}

QKeySequence default_key(KeyAction action) {
    switch (action) {
        case KeyAction::Recognise:
            return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O);
        case KeyAction::Screenshot:
            return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P);
        case KeyAction::Clipboard:
            return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V);
        case KeyAction::Repeat:
            break;
    }
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R);
}

KeySettings::KeySettings() {
    for (const KeyAction action : kKeyActions)
        set_key(action, default_key(action));
}

// An action without a key gives empty text, which key_settings_from reads back as a request for
// the default.
QString key_text(const QKeySequence& key) {
    return key.toString(QKeySequence::PortableText);
}

KeySettings key_settings_from(const std::vector<std::pair<QString, QString>>& entries,
                              QString* problem) {
    KeySettings settings;
    QStringList wrong;
    // The first entry with the name wins. Trimming makes a blank value count as empty.
    const auto value = [&](const QString& name) -> std::optional<QString> {
        for (const auto& [entry, text] : entries) {
            if (entry == name)
                return text.trimmed();
        }
        return std::nullopt;
    };
    // An empty value leaves `global` false without a report; an unknown word such as "on" leaves
    // it false and is reported.
    if (const std::optional<QString> global = value(QStringLiteral("global"))) {
        const QString word = global->toLower();
        if (word == QLatin1String("true") || word == QLatin1String("1") ||
            word == QLatin1String("yes"))
            settings.global = true;
        else if (word != QLatin1String("false") && word != QLatin1String("0") &&
                 word != QLatin1String("no") && !word.isEmpty())
            wrong << QStringLiteral("global");
    }
    for (const KeyAction action : kKeyActions) {
        const std::optional<QString> text = value(key_entry_name(action));
        if (!text || text->isEmpty())
            continue;
        // One combination with a modifier: a plain letter would act whenever the user types it.
        const QKeySequence key = QKeySequence::fromString(*text, QKeySequence::PortableText);
        // The count comes first because an empty sequence has no key[0]. "Ctrl+K, Ctrl+C" counts 2
        // and fails.
        const bool single = key.count() == 1 && key[0].key() != Qt::Key_unknown;
        // Shift is not in the mask, so "Shift+A" is refused.
        const bool modified =
            single && (key[0].keyboardModifiers() &
                       (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
        if (!modified) {
            wrong << key_entry_name(action);
            continue;
        }
        settings.set_key(action, key);
    }
    // Two actions on one key (one of them perhaps a default): the later goes without.
    for (size_t i = 0; i < settings.keys.size(); ++i) {
        for (size_t j = i + 1; j < settings.keys.size(); ++j) {
            // With screenshot set to Ctrl+Alt+O and no entry for recognise, slot 0 holds that key
            // as its default and slot 1 is emptied. The isEmpty test keeps emptied slots from
            // matching each other.
            if (!settings.keys[i].isEmpty() && settings.keys[i] == settings.keys[j]) {
                // Slot j belongs to kKeyActions[j] only while that array follows the enum's order,
                // since set_key indexes by enum value.
                wrong << key_entry_name(kKeyActions[j]);
                settings.keys[j] = QKeySequence();
            }
        }
    }
    if (problem != nullptr && !wrong.isEmpty()) {
        *problem = QStringLiteral(
                       "配置文件 [keys] 节中 %1 的值无效或与其他快捷键重复，已改用默认值或不设。")
                       .arg(wrong.join(QStringLiteral("、")));
    }
    return settings;
}

}  // namespace kestrune
