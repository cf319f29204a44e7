#include "support/fake_https.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

namespace kestrune::test {

FakeHttpsServer::FakeHttpsServer() {
    set_script(QJsonObject());
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments({QStringLiteral(KESTRUNE_TEST_SUPPORT_DIR "/fake_https_server.py"),
                            QStringLiteral("--dir"), m_dir.path(), QStringLiteral("--script"),
                            m_dir.filePath(QStringLiteral("script.json"))});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
        const qsizetype at = out.indexOf("PORT ");
        if (at >= 0 && out.indexOf('\n', at) > at) {
            m_port = out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed().toInt();
            break;
        }
    }
}

FakeHttpsServer::~FakeHttpsServer() {
    m_process.kill();
    m_process.waitForFinished(3000);
}

void FakeHttpsServer::set_script(const QJsonObject& routes) {
    QFile f(m_dir.filePath(QStringLiteral("script.json")));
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
        if (!line.trimmed().isEmpty()) {
            out.append(QJsonDocument::fromJson(line).object());
        }
    }
    return out;
}

QJsonObject reply(int status, const QByteArray& body) {
    return QJsonObject{{QStringLiteral("status"), status},
                       {QStringLiteral("body_hex"), QString::fromLatin1(body.toHex())}};
}

}  // namespace kestrune::test
