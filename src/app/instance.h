#pragma once

#include "core/key_settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace kestrune {

// What a start asks for on its command line: one of the keys' actions (--recognise,
// --screenshot, --clipboard, --repeat), for desktops whose own shortcut settings start the
// program; `unknown` holds an option it does not know.
struct StartRequest {
    std::optional<KeyAction> action;
    QString unknown;
};
StartRequest start_request(const QStringList& arguments);

// The local socket of the program of this user on this desktop.
QString instance_name();

// Asks the program already running under `name` to carry out `action`; false when none runs.
bool hand_to_running(const QString& name, KeyAction action);

// The running program's end: the actions later starts hand it.
class InstanceServer {
  public:
    InstanceServer(const QString& name, std::function<void(KeyAction)> act);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;
    bool listening() const;

  private:
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace kestrune
