#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kestrune::platform {

// Keys the system hands the program whatever window has the focus.
class HotKeys {
  public:
    virtual ~HotKeys() = default;
    // Empty when the key reaches the program from now on, whichever program is in front;
    // otherwise why not, for the user (Chinese): another program holds it, the keyboard layout
    // types a character with it, the system has no such key.
    virtual QString take(int id, const QKeySequence& key) = 0;
    // Gives every key back to the system.
    virtual void give_back() = 0;
    // Takes several keys at once, as a desktop that asks the user about them all needs; why
    // not for each, in the order given.
    virtual QStringList take_all(const std::vector<std::pair<int, QKeySequence>>& keys) {
        QStringList why;
        for (const auto& [id, key] : keys)
            why << take(id, key);
        return why;
    }
};

// Empty where the session hands a program keys from anywhere; otherwise what the desktop
// offers instead, for the user (Chinese).
QString hot_keys_note();

// The system's keys where the session offers them to a program (Windows, an X11 session),
// `pressed` called with the id of a key taken; none elsewhere, and `why` then says what the
// desktop offers instead (Chinese).
std::unique_ptr<HotKeys> system_hot_keys(std::function<void(int)> pressed, QString* why);

}  // namespace kestrune::platform
