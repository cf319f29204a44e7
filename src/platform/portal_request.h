#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace kestrune::platform {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kPortalRequest = QStringLiteral("org.freedesktop.portal.Request");

// What a portal gave for one request: its Response, or why none came.
struct PortalAnswer {
    bool given = false;  // a Response arrived
    uint code = 0;       // 0: done, 1: cancelled by the user, 2: refused or failed
    QVariantMap results;
    QString call_error;  // the call itself failed (no portal, no such interface)
    QStringList paths;   // the request objects listened on, for an answer that comes late
};

// Calls `method` of the portal's `interface` with `arguments` and then `options` (a handle
// token of ours added), and waits at most `timeout_ms` for the request's Response, the event
// loop serving everything but user input meanwhile.
PortalAnswer portal_request(const QDBusConnection& bus, const QString& interface,
                            const QString& method, const QVariantList& arguments,
                            QVariantMap options, int timeout_ms);

}  // namespace kestrune::platform
