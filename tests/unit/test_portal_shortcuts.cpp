// Keys from anywhere through the desktop portal's GlobalShortcuts, against a fake portal on a
// private D-Bus bus of its own: the program's id registered, a session, the keys bound (all,
// one refused, the user saying no), the key pressed, and the session closed.

#include "platform/portal_shortcuts.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/private_bus.h"

using namespace kestrune::platform;

namespace {

// How the fake answers BindShortcuts.
enum class Bind { All, AllButSecond, UserSaysNo };

// Both the path the fake is exported at and the path its Activated signals come from.
const QString kDesktop = QStringLiteral("/org/freedesktop/portal/desktop");

// Builds the request path from the caller's bus name and its token: ":1.7" with the token "abc"
// gives ".../request/1_7/abc". The dots have to go because an object path element may not contain
// them.
QString request_path(const QDBusMessage& message, const QVariantMap& options) {
    QString sender = message.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
        .arg(sender, options.value(QStringLiteral("handle_token")).toString());
}

// The state shared by the three adaptors below and the test. The adaptors write down what the
// client asked for and answer according to `bind`, and the test reads the fields directly. Several
// adaptors on one object let a single path offer several D-Bus interfaces.
class FakePortal : public QObject {
    Q_OBJECT
  public:
    // In the initialisers the name inside the parentheses is the parameter, the one outside the
    // member. After the move only the member holds the connection.
    FakePortal(QDBusConnection bus, Bind bind) : bus(std::move(bus)), bind(bind) {}
    // Sends a request's Response after 20 ms, so that the method's own reply, which carries the
    // path, goes out first. Path and results are captured by value because the caller's locals are
    // gone by then.
    void answer(const QString& path, uint code, const QVariantMap& results) {
        QTimer::singleShot(20, this, [this, path, code, results] {
            QDBusMessage response = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << code << results;
            bus.send(response);
        });
    }
    QDBusConnection bus;
    Bind bind;
    // The id given to Register, empty until the client calls it.
    QString registered;
    // Path of the session most recently created. BindShortcuts checks against it, and the test
    // puts it into the Activated signals.
    QString session;
    // The shortcuts as the client sent them, kept even when the binding is then refused.
    QList<PortalShortcut> asked;
    bool closed = false;
};

// Qt D-Bus finds the adaptor as a child of the registered object and exports it under the
// interface named in Q_CLASSINFO, not under the class name.
class ShortcutsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
  public:
    explicit ShortcutsAdaptor(FakePortal* portal)
        : QDBusAbstractAdaptor(portal), m_portal(portal) {}
    // Served as a D-Bus property, so a client can ask for it before it creates a session.
    uint version() const { return 1; }

  public slots:
    // Returns the request path at once, and the session's own path follows in the Response. The
    // two paths are built from different tokens, handle_token and session_handle_token.
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
        const QString path = request_path(message, options);
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        m_portal->session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                .arg(sender, options.value("session_handle_token").toString());
        // The session is the same FakePortal under a second path, which is how a Close sent there
        // reaches SessionAdaptor. It is registered before the answer is sent, so the object exists
        // when the client learns its path.
        m_portal->bus.registerObject(m_portal->session, m_portal, QDBusConnection::ExportAdaptors);
        m_portal->answer(path, 0, {{QStringLiteral("session_handle"), m_portal->session}});
        return QDBusObjectPath(path);
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<kestrune::platform::PortalShortcut>& shortcuts,
                                  const QString&, const QVariantMap& options,
                                  const QDBusMessage& message) {
        const QString path = request_path(message, options);
        m_portal->asked = shortcuts;
        // A session other than the one created gets the same answer as a user's refusal: code 1
        // and no results. A client that mixed up its sessions would therefore fail the rows that
        // expect a binding.
        if (session.path() != m_portal->session || m_portal->bind == Bind::UserSaysNo) {
            m_portal->answer(path, 1, {});
            return QDBusObjectPath(path);
        }
        // A refused shortcut is reported by its absence: the answer still has code 0, and the
        // client has to compare this list with what it asked for. With two asked and AllButSecond,
        // just the entry at index 0 comes back.
        QList<PortalShortcut> bound;
        for (qsizetype i = 0; i < shortcuts.size(); ++i) {
            if (m_portal->bind == Bind::AllButSecond && i == 1)
                continue;
            bound << PortalShortcut{shortcuts[i].id,
                                    {{QStringLiteral("trigger_description"), QStringLiteral("x")}}};
        }
        m_portal->answer(path, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
        return QDBusObjectPath(path);
    }

  private:
    FakePortal* m_portal;
};

class RegistryAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.host.portal.Registry")
  public:
    explicit RegistryAdaptor(FakePortal* portal) : QDBusAbstractAdaptor(portal), m_portal(portal) {}
  public slots:
    // Returns nothing and sends no Response, unlike the calls that go through a request.
    void Register(const QString& app_id, const QVariantMap&) { m_portal->registered = app_id; }

  private:
    FakePortal* m_portal;
};

class SessionAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
  public:
    explicit SessionAdaptor(FakePortal* portal) : QDBusAbstractAdaptor(portal), m_portal(portal) {}
  public slots:
    // Reached through the session's path once the client gives its keys back. The test waits for
    // this flag.
    void Close() { m_portal->closed = true; }

  private:
    FakePortal* m_portal;
};

}  // namespace

class PortalShortcutsTest : public QObject {
    Q_OBJECT
  private slots:
    // The shortcut types have to be known to Qt's meta-type system before the fake is exported,
    // since BindShortcuts takes a list of them and its answer carries one in a QVariant.
    void initTestCase() {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        m_bus.start();
        QVERIFY2(!m_bus.address().isEmpty(), "dbus-daemon does not start");
        m_address = m_bus.address();
    }

    // Modifiers come out in capitals with Meta as LOGO, and a letter key in lower case, while F9
    // and Print keep their spelling.
    void triggers_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("the default") << "Ctrl+Alt+O"
                                     << "CTRL+ALT+o";
        QTest::newRow("a function key") << "Shift+Meta+F9"
                                        << "SHIFT+LOGO+F9";
        QTest::newRow("a figure") << "Ctrl+5"
                                  << "CTRL+5";
        QTest::newRow("print") << "Alt+Print"
                               << "ALT+Print";
        // A valid key sequence for Qt, yet the expected trigger is empty rather than a guess.
        QTest::newRow("no name for it") << "Ctrl+Alt+Backspace"
                                        << "";
    }

    void triggers() {
        QFETCH(QString, key);
        QFETCH(QString, trigger);
        QCOMPARE(portal_trigger(QKeySequence(key)), trigger);
    }

    // An empty entry in `problems` demands an empty message for that key. Another text need only
    // occur in the message.
    void bound_and_pressed_data() {
        QTest::addColumn<int>("bind");
        QTest::addColumn<QStringList>("problems");  // for Ctrl+Alt+O, then Ctrl+Alt+P
        QTest::newRow("all bound") << int(Bind::All) << QStringList{"", ""};
        QTest::newRow("one refused") << int(Bind::AllButSecond) << QStringList{"", "没有接受"};
        QTest::newRow("the user says no")
            << int(Bind::UserSaysNo) << QStringList{"没有同意", "没有同意"};
    }

    void bound_and_pressed() {
        QFETCH(int, bind);
        QFETCH(QStringList, problems);
        // Gives each row its own connection names, as connectToBus returns the existing connection
        // for a name in use.
        static int round = 0;
        ++round;
        QDBusConnection portal_bus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("portal%1").arg(round));
        QDBusConnection client_bus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("client%1").arg(round));
        FakePortal portal(portal_bus, Bind(bind));
        // The adaptors belong to `portal` as its QObject children and are deleted with it. They
        // are attached before registerObject, so the interfaces are complete when the first call
        // arrives.
        new ShortcutsAdaptor(&portal);
        new RegistryAdaptor(&portal);
        new SessionAdaptor(&portal);
        QVERIFY(portal_bus.registerObject(kDesktop, &portal, QDBusConnection::ExportAdaptors));
        QVERIFY(portal_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        // A failed QVERIFY or QCOMPARE returns from the function, and the guard frees the service
        // name on that way out too. Declared after `portal`, it runs while the fake still exists.
        const auto done = qScopeGuard([&] {
            portal_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            QDBusConnection::disconnectFromBus(QStringLiteral("portal%1").arg(round));
            QDBusConnection::disconnectFromBus(QStringLiteral("client%1").arg(round));
        });

        QVERIFY(portal_offers_shortcuts(client_bus));
        // Declared outside the block because the callback held by `keys` writes to it.
        std::vector<int> pressed;
        {
            auto keys = portal_hot_keys(
                client_bus, [&](int id) { pressed.push_back(id); }, 2000);
            QVERIFY(keys);
            QCOMPARE(portal.registered, QStringLiteral("kestrune-ocr"));
            const QStringList why =
                keys->take_all({{0, QKeySequence(QStringLiteral("Ctrl+Alt+O"))},
                                {1, QKeySequence(QStringLiteral("Ctrl+Alt+P"))}});
            // Checked before the loop below indexes `why`.
            QCOMPARE(why.size(), 2);
            for (int i = 0; i < 2; ++i) {
                QVERIFY2(problems[i].isEmpty() ? why[i].isEmpty() : why[i].contains(problems[i]),
                         qPrintable(why[i]));
            }
            // Both asked for at once, each with the key the user chose.
            QCOMPARE(portal.asked.size(), 2);
            QCOMPARE(portal.asked[0].properties.value("preferred_trigger").toString(),
                     QStringLiteral("CTRL+ALT+o"));
            // The desktop says a key was pressed: the bound ones act, in this session only.
            for (const QString& id : {QStringLiteral("kestrune-1"), QStringLiteral("kestrune-0")}) {
                // Sent for both ids in every row, bound or not, and with 1 before 0, so the order
                // of the calls shows that the ids are told apart.
                QDBusMessage activated = QDBusMessage::createSignal(
                    kDesktop, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                    QStringLiteral("Activated"));
                // The count has to be 64 bits wide and unsigned to match the signal's signature of
                // session path, id, timestamp and options.
                activated << QVariant::fromValue(QDBusObjectPath(portal.session)) << id
                          << qulonglong(1) << QVariantMap();
                portal_bus.send(activated);
            }
            // With all bound both presses count, in the order sent. With the second refused, the
            // signal for kestrune-1 must be dropped and 0 remains. After the user's no the list
            // stays empty.
            std::vector<int> expected;
            if (Bind(bind) == Bind::All)
                expected = {1, 0};
            else if (Bind(bind) == Bind::AllButSecond)
                expected = {0};
            // A fixed wait, as a press that must not arrive can't be waited for. It runs the event
            // loop, so the signals are delivered meanwhile.
            QTest::qWait(300);
            QCOMPARE(pressed, expected);
        }
        // Given back: the session is closed.
        QTRY_VERIFY(portal.closed);
    }

    // Relies on the rows before having released the portal's service name, which their scope guard
    // does.
    void no_portal_offers_none() {
        QDBusConnection client_bus = QDBusConnection::connectToBus(m_address, "lonely");
        QVERIFY(!portal_offers_shortcuts(client_bus));
        QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
    }

  private:
    kestrune::test::PrivateBus m_bus;
    QString m_address;
};

QTEST_GUILESS_MAIN(PortalShortcutsTest)
#include "test_portal_shortcuts.moc"
