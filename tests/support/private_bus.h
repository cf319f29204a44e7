#pragma once

// A D-Bus bus of a test's own (dbus-daemon), on which fake desktop services are served.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace kestrune::test {

class PrivateBus {
  public:
    // Starts the daemon; check with QVERIFY(!address().isEmpty()).
    void start() {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1"),
                               QStringLiteral("--address=unix:tmpdir=") + m_dir.path()});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 5000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    const QString& address() const { return m_address; }
    // A folder for the test's files, removed with the bus.
    QString file_path(const QString& name) const { return m_dir.filePath(name); }

  private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

}  // namespace kestrune::test
