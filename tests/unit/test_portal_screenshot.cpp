// The Wayland screen grab through the desktop portal, against a fake portal on a private
// D-Bus bus of its own (dbus-daemon): each answer the portal may give, no answer, and no
// portal at all; and which part of the desktop's picture a screen is.

#include "platform/portal_screenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "support/private_bus.h"

using namespace kestrune::platform;

namespace {

// How the fake answers a Screenshot call.
enum class Mode { Picture, Cancelled, Refused, Silent, NotPicture, OwnPath, Late };

// org.freedesktop.portal.Screenshot as a portal serves it: the call returns the request's
// path at once, the answer comes later as that request's Response signal.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
  public:
    // The connection handle shares the connection that answers() opened, so the Response leaves on
    // the same bus name the call came in on.
    FakePortal(QDBusConnection bus, Mode mode, QString file)
        : m_bus(std::move(bus)), m_mode(mode), m_file(std::move(file)) {}
    // Holds what the client sent with its latest call, read by answers() once the grab has
    // returned.
    QVariantMap options;

  public slots:
    // Qt D-Bus fills in the trailing QDBusMessage itself and keeps it out of the exported
    // signature, so the client sees a method with a string and a map. The message is needed here
    // for the caller's bus name.
    QDBusObjectPath Screenshot(const QString& /*parent*/, const QVariantMap& given,
                               const QDBusMessage& message) {
        options = given;
        // A unique bus name such as ":1.42" becomes "1_42": the colon is cut off and the dot
        // replaced, because an object path element may hold letters, digits and underscores but no
        // dots.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // In OwnPath the handle_token is ignored, so the answer arrives on a path the client could
        // not have worked out beforehand. It has to listen on the path this call returns.
        const QString path =
            m_mode == Mode::OwnPath
                ? QStringLiteral("/org/freedesktop/portal/desktop/request/%1/own1").arg(sender)
                : QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                      .arg(sender, given.value(QStringLiteral("handle_token")).toString());
        // Silent still returns a request path below, so the call itself succeeds and the client is
        // left waiting for a signal.
        if (m_mode != Mode::Silent) {
            // Late, NotPicture and OwnPath share code 0 with Picture. They differ in the delay,
            // the file's content and the path, not in the code.
            const uint code = m_mode == Mode::Cancelled ? 1 : m_mode == Mode::Refused ? 2 : 0;
            // The 20 ms let the method's reply leave before the signal. The 900 ms lie beyond the
            // limit of 600 that answers() passes. With `this` as the timer's context, a fake
            // destroyed earlier drops the answer still pending.
            QTimer::singleShot(m_mode == Mode::Late ? 900 : 20, this, [this, path, code] {
                QDBusMessage response = QDBusMessage::createSignal(
                    path, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"));
                QVariantMap results;
                if (code == 0)
                    results[QStringLiteral("uri")] = QUrl::fromLocalFile(m_file).toString();
                // The argument types make up the signal's signature: `code` has to be a uint and
                // the results a QVariantMap, which is empty for a cancelled or refused request.
                response << code << results;
                m_bus.send(response);
            });
        }
        return QDBusObjectPath(path);
    }

  private:
    QDBusConnection m_bus;
    Mode m_mode;
    QString m_file;
};

}  // namespace

// One private bus serves the whole run, while every row of answers() opens its own pair of
// connections on it and builds its own fake.
class PortalScreenshotTest : public QObject {
    Q_OBJECT
  private slots:
    // A failure here makes QTest skip the test functions, so they don't run without a bus to
    // connect to.
    void initTestCase() {
        m_bus.start();
        QVERIFY2(!m_bus.address().isEmpty(), "dbus-daemon does not start");
        m_address = m_bus.address();
    }

    // An empty `error` means that the picture must arrive. Otherwise it is a piece of the message
    // expected in `why`, so the rest of the wording may change freely.
    void answers_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QString>("error");
        QTest::newRow("a picture") << int(Mode::Picture) << true << QString();
        QTest::newRow("the answer on a path of the portal's choosing")
            << int(Mode::OwnPath) << true << QString();
        QTest::newRow("cancelled (1)") << int(Mode::Cancelled) << true << QStringLiteral("取消");
        QTest::newRow("refused (2)") << int(Mode::Refused) << true << QStringLiteral("拒绝");
        QTest::newRow("no answer") << int(Mode::Silent) << true << QStringLiteral("没有回应");
        QTest::newRow("an answer after the limit")
            << int(Mode::Late) << true << QStringLiteral("没有回应");
        QTest::newRow("a file that is not a PNG")
            << int(Mode::NotPicture) << true << QStringLiteral("无法读取");
        // With `served` false nothing is registered on the bus, so the mode has no effect beyond a
        // valid PNG being written.
        QTest::newRow("no portal")
            << int(Mode::Picture) << false << QStringLiteral("xdg-desktop-portal");
    }

    void answers() {
        QFETCH(int, mode);
        QFETCH(bool, served);
        QFETCH(QString, error);
        // Counts across the rows, since QTest calls this function once for each. It keeps file and
        // connection names apart: connectToBus with a name already in use hands back the existing
        // connection.
        static int round = 0;
        ++round;
        const QString file = m_bus.file_path(QStringLiteral("shot%1.png").arg(round));
        // The last pixel differs from the orange fill, so a picture that was shifted or cut would
        // show in the comparison at (63, 39). PNG is lossless, so the colours can be compared
        // exactly.
        QImage drawn(64, 40, QImage::Format_RGB32);
        drawn.fill(QColor(255, 128, 0));
        drawn.setPixel(63, 39, qRgb(1, 2, 3));
        if (Mode(mode) == Mode::NotPicture) {
            // The file object goes out of scope at the end of this block, which flushes and closes
            // it before the fake can hand out its path.
            QFile junk(file);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a picture at all");
        } else {
            QVERIFY(drawn.save(file, "PNG"));
        }

        // Portal and client get separate connections, so the call and the signal travel over the
        // bus. Both live in this thread: the fake's slot and timer run only while
        // portal_screenshot lets events through.
        QDBusConnection portal_bus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("portal%1").arg(round));
        QDBusConnection client_bus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("client%1").arg(round));
        QVERIFY(portal_bus.isConnected() && client_bus.isConnected());
        FakePortal portal(portal_bus, Mode(mode), file);
        if (served) {
            // The object goes up before the service name, so a client that finds the name also
            // finds the object behind it.
            QVERIFY(portal_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                              &portal, QDBusConnection::ExportAllSlots));
            QVERIFY(portal_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        }
        // The window keeps being served while the portal is waited for.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);

        QString why;
        // The limit of 600 lies between the fake's delays of 20 and 900, which separates the
        // prompt answers from the late one.
        const QImage got = portal_screenshot(client_bus, 600, &why);
        ticker.stop();
        // Whatever the answer, the portal's file does not stay behind: read, unreadable or
        // answered after the limit.
        if (Mode(mode) == Mode::Late || Mode(mode) == Mode::NotPicture)
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 3000);
        // Done after the wait for the late answer, which still needs the fake on the bus. The name
        // must be free again for the next row and for the row without a portal. Disconnecting by
        // name would not free it at once, as portal_bus still holds the connection.
        if (served)
            portal_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal%1").arg(round));
        QDBusConnection::disconnectFromBus(QStringLiteral("client%1").arg(round));

        if (error.isEmpty()) {
            QVERIFY2(why.isEmpty(), qPrintable(why));
            // The size is compared first: a failed QCOMPARE leaves the function, so the pixel
            // reads below stay inside the picture.
            QCOMPARE(got.size(), drawn.size());
            QCOMPARE(got.pixel(0, 0), drawn.pixel(0, 0));
            QCOMPARE(got.pixel(63, 39), drawn.pixel(63, 39));
            QCOMPARE(portal.options.value(QStringLiteral("interactive")).toBool(), false);
            // Nothing left behind where the portal saved it.
            QVERIFY(!QFile::exists(file));
            return;
        }
        QVERIFY(got.isNull());
        QVERIFY2(why.contains(error), qPrintable(why));
        // A 20 ms timer can fire about 30 times in 600 ms. Asking for 10 leaves room for a busy
        // machine and still fails if the wait blocks the event loop.
        if (Mode(mode) == Mode::Silent) {
            QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 ticks in 600 ms").arg(ticks)));
        }
    }

    // The picture is in pixels, desktop and screen in logical coordinates, and the desktop's
    // origin need not be 0.
    void screen_parts_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("part");
        QTest::newRow("one screen") << QSize(1600, 900) << QRect(0, 0, 1600, 900)
                                    << QRect(0, 0, 1600, 900) << QRect(0, 0, 1600, 900);
        QTest::newRow("one screen at scale 2") << QSize(3200, 1800) << QRect(0, 0, 1600, 900)
                                               << QRect(0, 0, 1600, 900) << QRect(0, 0, 3200, 1800);
        QTest::newRow("the right one of two")
            << QSize(3520, 1080) << QRect(0, 0, 3520, 1080) << QRect(1600, 0, 1920, 1080)
            << QRect(1600, 0, 1920, 1080);
        // The scale is 4800 / 3200 = 1.5. The screen starts 0 - (-1600) = 1600 to the right of the
        // desktop's edge, which gives x = 2400, and its 1600 by 900 become 2400 by 1350.
        QTest::newRow("the second of two at scale 1.5, desktop not at 0")
            << QSize(4800, 1350) << QRect(-1600, 0, 3200, 900) << QRect(0, 0, 1600, 900)
            << QRect(2400, 0, 2400, 1350);
        // The scale is 1 here, so the 120 above the shorter screen must come through unchanged as
        // the part's top.
        QTest::newRow("a shorter screen below the top")
            << QSize(3520, 1200) << QRect(0, 0, 3520, 1200) << QRect(1920, 120, 1600, 900)
            << QRect(1920, 120, 1600, 900);
    }

    void screen_parts() {
        QFETCH(QSize, picture);
        QFETCH(QRect, desktop);
        QFETCH(QRect, screen);
        QFETCH(QRect, part);
        QCOMPARE(screen_part(picture, desktop, screen), part);
    }

  private:
    // Kept as a member so that the bus outlives the rows that connect to it.
    kestrune::test::PrivateBus m_bus;
    QString m_address;
};

// No GUI application is needed: QImage works without one, and QCoreApplication supplies the event
// loop for D-Bus and the timers.
QTEST_GUILESS_MAIN(PortalScreenshotTest)
#include "test_portal_screenshot.moc"
