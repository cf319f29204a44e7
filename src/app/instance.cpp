#include "app/instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace kestrune {

namespace {

constexpr int kConnectMs = 1000;
// An action's word is short; a peer that sends more is not one of ours.
constexpr qint64 kMostBytes = 64;

std::optional<KeyAction> action_of(const QString& word) {
    for (const KeyAction action : kKeyActions) {
        if (word == key_entry_name(action))
            return action;
    }
    return std::nullopt;
}

}  // namespace

StartRequest start_request(const QStringList& arguments) {
    StartRequest request;
    for (const QString& argument : arguments.mid(1)) {
        if (!argument.startsWith(QLatin1String("--")))
            continue;  // Qt's own options (-platform) and file names are not ours
        if (const std::optional<KeyAction> action = action_of(argument.mid(2)))
            request.action = action;
        else if (request.unknown.isEmpty())
            request.unknown = argument;
    }
    return request;
}

QString instance_name() {
    // One per user and desktop: two sessions of one user (a second display, a remote one) each
    // have their own program.
    QByteArray identity = qgetenv("USER") + '\n' + qgetenv("USERNAME") + '\n' + qgetenv("DISPLAY") +
                          '\n' + qgetenv("WAYLAND_DISPLAY") + '\n' + qgetenv("XDG_RUNTIME_DIR") +
                          '\n' + qgetenv("SESSIONNAME");
    return QStringLiteral("kestrune-ocr-") +
           QString::fromLatin1(
               QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
}

bool hand_to_running(const QString& name, KeyAction action) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write((key_entry_name(action) + QLatin1Char('\n')).toLatin1());
    // Written at once or after a wait (a named pipe on Windows may take it at once).
    const bool sent = socket.waitForBytesWritten(kConnectMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return sent;
}

InstanceServer::InstanceServer(const QString& name, std::function<void(KeyAction)> act)
    : m_server(std::make_unique<QLocalServer>()) {
    // Only this user's programs may ask: another user's could otherwise make it capture.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A program that runs keeps the name: listening would take it over (with access
    // options Qt puts its socket in place of any there).
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(kConnectMs))
            return;
    }
    if (!m_server->listen(name)) {
        // A socket left by a program that ended without closing it.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return;
    }
    QObject::connect(
        m_server.get(), &QLocalServer::newConnection, m_server.get(),
        [server = m_server.get(), act] {
            while (QLocalSocket* peer = server->nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, act] {
                    if (!peer->canReadLine() && peer->bytesAvailable() < kMostBytes)
                        return;
                    const QString word = QString::fromLatin1(peer->readLine(kMostBytes)).trimmed();
                    peer->disconnectFromServer();
                    if (const std::optional<KeyAction> action = action_of(word))
                        act(*action);
                });
            }
        });
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const {
    return m_server->isListening();
}

}  // namespace kestrune
