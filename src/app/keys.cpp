// The program's keys: in its own windows, and from anywhere when the user turned that on.

#include "app/app.h"

#include "platform/hot_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QShortcut>

namespace kestrune {

namespace {

// While a modal box or file dialog waits, Qt hands no shortcut to the blocked main window,
// so the program's keys would do nothing there; they dismiss the box (as its cancel would) and
// then act, since the overlay could not take the drag under the box.
class CaptureKeysOverModals final : public QObject {
  public:
    explicit CaptureKeysOverModals(App* app) : QObject(app), m_app(app) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods =
            key->modifiers() &
            (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        const QKeySequence pressed(QKeyCombination(mods, Qt::Key(key->key())));
        for (const KeyAction action : kKeyActions) {
            if (m_app->key_settings().key(action) != pressed || pressed.isEmpty())
                continue;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
            QTimer::singleShot(0, m_app, [app = m_app, action] { app->act(action); });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    App* m_app;
};

}  // namespace

void App::act(KeyAction action) {
    // A key from anywhere (or a second start) reaches the program while it waits for a reading,
    // when its windows take no keys: like those, it does nothing then.
    if (m_waiting)
        return;
    m_at_pointer = true;
    const auto back = qScopeGuard([this] { m_at_pointer = false; });
    switch (action) {
        case KeyAction::Recognise:
            screenGrab();
            break;
        case KeyAction::Screenshot:
            screenGrab2();
            break;
        case KeyAction::Clipboard:
            read_clipboard_picture();
            break;
        case KeyAction::Repeat:
            repeat_last_region();
            break;
    }
}

void App::bind_keys() {
    qApp->installEventFilter(new CaptureKeysOverModals(this));
    const QStringList problems = set_key_settings(m_keys);
    QStringList notes;
    if (!m_keys_problem.isEmpty())
        notes << m_keys_problem;
    for (const QString& problem : problems) {
        if (!problem.isEmpty())
            notes << problem;
    }
    // After the window is up, in the status bar: the keys in the window work all the same.
    if (!notes.isEmpty()) {
        QTimer::singleShot(0, this,
                           [this, notes] { show_status_note(notes.join(QStringLiteral("；"))); });
    }
}

QStringList App::set_key_settings(const KeySettings& keys) {
    m_keys = keys;
    for (QShortcut* shortcut : m_shortcuts)
        delete shortcut;
    m_shortcuts.clear();
    m_hot_keys.reset();
    m_hot_keys_unavailable.clear();
    QStringList problems;
    for (const KeyAction action : kKeyActions) {
        problems << QString();
        if (keys.key(action).isEmpty())
            continue;
        auto* shortcut = new QShortcut(keys.key(action), root);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] { act(action); });
        m_shortcuts.push_back(shortcut);
    }
    if (!keys.global)
        return problems;
    m_hot_keys =
        platform::system_hot_keys([this](int id) { act(KeyAction(id)); }, &m_hot_keys_unavailable);
    if (!m_hot_keys) {
        problems.front() = m_hot_keys_unavailable;
        return problems;
    }
    std::vector<std::pair<int, QKeySequence>> wanted;
    for (const KeyAction action : kKeyActions) {
        if (!keys.key(action).isEmpty())
            wanted.emplace_back(int(action), keys.key(action));
    }
    const QStringList why = m_hot_keys->take_all(wanted);
    for (size_t i = 0; i < wanted.size() && i < size_t(why.size()); ++i)
        problems[wanted[i].first] = why[qsizetype(i)];
    return problems;
}

}  // namespace kestrune
