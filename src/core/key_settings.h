#pragma once

#include <QKeySequence>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace kestrune {

// The program's keys: what each does, its name in [keys] and its key when none is set.
enum class KeyAction { Recognise, Screenshot, Clipboard, Repeat };
inline constexpr std::array kKeyActions = {KeyAction::Recognise, KeyAction::Screenshot,
                                           KeyAction::Clipboard, KeyAction::Repeat};
QString key_entry_name(KeyAction action);
QKeySequence default_key(KeyAction action);

struct KeySettings {
    // The keys act from any program, not only from the program's own windows.
    bool global = false;
    std::array<QKeySequence, kKeyActions.size()> keys{};

    KeySettings();
    QKeySequence key(KeyAction action) const { return keys[size_t(action)]; }
    void set_key(KeyAction action, const QKeySequence& key) { keys[size_t(action)] = key; }
};

// The settings of [keys] (entry names in lower case): an entry that is missing, empty or no
// single key combination with Ctrl, Alt or Meta in Qt's portable text keeps its default, and
// `problem` then says which (Chinese); of two actions on one key the later has none.
KeySettings key_settings_from(const std::vector<std::pair<QString, QString>>& entries,
                              QString* problem);

// One key combination in Qt's portable text ("Ctrl+Alt+O"), as [keys] holds it.
QString key_text(const QKeySequence& key);

}  // namespace kestrune
