#pragma once

#include "platform/hot_keys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace kestrune::platform {

// One shortcut as the portal's GlobalShortcuts speaks of it: its id and its properties
// ("description", "preferred_trigger"; back: "trigger_description").
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// A key in the shortcuts' own notation ("CTRL+ALT+o", "SHIFT+LOGO+F9"); empty for a key
// the notation has no name for.
QString portal_trigger(const QKeySequence& key);

// Whether the desktop's portal on `bus` offers GlobalShortcuts (KDE Plasma 5.27 on, GNOME 48
// on; not sway's, nor GNOME 43's).
bool portal_offers_shortcuts(const QDBusConnection& bus);

// Keys from anywhere through that portal: the program's id registered where the portal asks
// for one, a session made, and the keys bound all at once (the desktop may ask the user).
std::unique_ptr<HotKeys> portal_hot_keys(const QDBusConnection& bus,
                                         std::function<void(int)> pressed, int timeout_ms);

}  // namespace kestrune::platform

Q_DECLARE_METATYPE(kestrune::platform::PortalShortcut)
