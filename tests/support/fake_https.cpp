/*
 * Runs a Python HTTPS server as a child process and exchanges files with it in one temporary
 * directory: the script goes in, and the port and the request log come back. The constructor
 * blocks until the port is known or the start has failed, so running() should be checked before
 * base_url() is used. Only the port is kept in memory; the log is read afresh on each call.
 */
#include "support/fake_https.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

namespace kestrune::test {

FakeHttpsServer::FakeHttpsServer() {
    // Written before the process starts, so the file named by --script is there when the server
    // looks for it.
    set_script(QJsonObject());
    // A Windows build under Wine starts the host's Python, which Wine runs as a Linux process.
    const QString python = qEnvironmentVariable("KESTRUNE_TEST_PYTHON", QStringLiteral("python3"));
    m_process.setProgram(python);
    m_process.setArguments({QStringLiteral(KESTRUNE_TEST_SUPPORT_DIR "/fake_https_server.py"),
                            QStringLiteral("--dir"), m_dir.path(), QStringLiteral("--script"),
                            m_dir.filePath(QStringLiteral("script.json"))});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    QElapsedTimer timer;
    timer.start();
    // The port comes as a file: a Windows build under Wine cannot read the output of the
    // Linux process that Wine starts for it.
    QFile port_file(m_dir.filePath(QStringLiteral("port")));
    // Ends after 20 seconds, or sooner when the child has exited; m_port then stays 0 and
    // running() is false.
    while (timer.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
        // Serves as a 50 ms pause that also lets QProcess notice the child's exit without an event
        // loop.
        m_process.waitForFinished(50);
        if (port_file.open(QIODevice::ReadOnly)) {
            m_port = port_file.readAll().trimmed().toInt();
            break;
        }
    }
}

FakeHttpsServer::~FakeHttpsServer() {
    // The directory still exists here and outlives the process object too: m_dir is declared
    // before m_process, and members are destroyed in reverse order.
    QFile stop(m_dir.filePath(QStringLiteral("stop")));
    if (stop.open(QIODevice::WriteOnly)) {
        stop.close();
    }
    m_process.kill();
    m_process.waitForFinished(3000);
}

void FakeHttpsServer::set_script(const QJsonObject& routes) {
    QFile f(m_dir.filePath(QStringLiteral("script.json")));
    // Truncation makes each call replace the whole script; routes from an earlier call are gone.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(QJsonDocument(routes).toJson());
    }
}

QString FakeHttpsServer::ca_file() const {
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

QString FakeHttpsServer::base_url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QJsonArray FakeHttpsServer::requests() const {
    QJsonArray out;
    QFile f(m_dir.filePath(QStringLiteral("requests.jsonl")));
    if (!f.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The newline after the last record leaves an empty piece, which must not count as a
        // request.
        if (!line.trimmed().isEmpty()) {
            out.append(QJsonDocument::fromJson(line).object());
        }
    }
    return out;
}

QJsonArray FakeHttpsServer::requests_on(const QString& path, qsizetype from) const {
    QJsonArray out;
    const QJsonArray all = requests();
    // `from` indexes the whole log, not the matches: with /a, /b, /a logged, asking for /a from 1
    // gives only the last.
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all[i].toObject()[QStringLiteral("path")].toString() == path) {
            out.append(all[i]);
        }
    }
    return out;
}

QJsonObject reply(int status, const QByteArray& body) {
    // Hex carries any bytes through JSON text unchanged: "OK" becomes "4f4b".
    return QJsonObject{{QStringLiteral("status"), status},
                       {QStringLiteral("body_hex"), QString::fromLatin1(body.toHex())}};
}

}  // namespace kestrune::test
