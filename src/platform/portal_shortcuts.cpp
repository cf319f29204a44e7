// Keys from anywhere on a Wayland desktop whose portal offers GlobalShortcuts.

#include "platform/portal_shortcuts.h"

#include "platform/portal_request.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <map>

namespace kestrune::platform {

namespace {

const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// What the desktop knows the program by: its desktop file's name.
const QString kAppId = QStringLiteral("kestrune-ocr");

// The same string is sent when binding, looked for in the reply and used as the key of m_ids: 7
// gives kestrune-7.
QString shortcut_id(int id) {
    return QStringLiteral("kestrune-%1").arg(id);
}

// Hot keys bound to one portal session, which this object owns from construction until give_back
// closes it. take_all binds keys and records the accepted ones in m_ids; activated uses that map
// to turn the portal's string ids back into the caller's numbers.
class PortalHotKeys final : public QObject, public HotKeys {
    Q_OBJECT
  public:
    PortalHotKeys(QDBusConnection bus, QString session, std::function<void(int)> pressed,
                  int timeout_ms)
        : m_bus(std::move(bus)),
          m_session(std::move(session)),
          m_pressed(std::move(pressed)),
          m_timeout_ms(timeout_ms) {
        // Activated comes from the portal's common object path, not from the session's, so the
        // slot has to check the session itself. Subscribing here, before a key is bound, means no
        // early press is missed.
        m_bus.connect(kPortalService, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                      SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
    ~PortalHotKeys() override {
        m_bus.disconnect(kPortalService, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                         SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        give_back();
    }
    PortalHotKeys(const PortalHotKeys&) = delete;
    PortalHotKeys& operator=(const PortalHotKeys&) = delete;

    // take_all returns one entry for each key, so front() exists for this one-element list.
    QString take(int id, const QKeySequence& key) override { return take_all({{id, key}}).front(); }

    // Returns one string per key, in the order given: empty when the key was bound, otherwise a
    // message for the user. All keys go into one request, so the desktop can ask about them
    // together, and the call may wait up to m_timeout_ms with the event loop running.
    QStringList take_all(const std::vector<std::pair<int, QKeySequence>>& keys) override {
        QList<PortalShortcut> asked;
        for (const auto& [id, key] : keys) {
            // The trigger is only a preference, and is empty for a key that portal_trigger cannot
            // name. Success is judged by the returned id, not by the trigger the desktop chose.
            asked << PortalShortcut{
                shortcut_id(id),
                {{QStringLiteral("description"), QStringLiteral("KestruneOCR %1").arg(id)},
                 {QStringLiteral("preferred_trigger"), portal_trigger(key)}}};
        }
        QStringList why;
        const PortalAnswer answer =
            portal_request(m_bus, kShortcuts, QStringLiteral("BindShortcuts"),
                           {QVariant::fromValue(QDBusObjectPath(m_session)),
                            QVariant::fromValue(asked), QString()},
                           {}, m_timeout_ms);
        QStringList bound;
        if (answer.given && answer.code == 0) {
            // The list arrives still marshalled inside a variant; qdbus_cast unpacks it with the
            // operator>> below.
            const QList<PortalShortcut> given = qdbus_cast<QList<PortalShortcut>>(
                answer.results.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
            for (const PortalShortcut& s : given)
                bound << s.id;
        }
        for (const auto& [id, key] : keys) {
            const QString name = key.toString(QKeySequence::NativeText);
            // The order of these cases matters. A failed call also leaves given false, so
            // call_error is tested before the timeout; the last case is a request that succeeded
            // but whose reply left this key out.
            if (bound.contains(shortcut_id(id))) {
                m_ids[shortcut_id(id)] = id;
                why << QString();
            } else if (!answer.call_error.isEmpty()) {
                why << QStringLiteral("桌面无法设置全局快捷键 %1（%2）")
                           .arg(name, answer.call_error);
            } else if (!answer.given) {
                why << QStringLiteral("桌面在 %1 秒内没有回应全局快捷键 %2 的设置")
                           .arg(m_timeout_ms / 1000)
                           .arg(name);
            } else if (answer.code != 0) {
                why << QStringLiteral("桌面没有同意设置全局快捷键 %1").arg(name);
            } else {
                why << QStringLiteral("桌面没有接受全局快捷键 %1，请在桌面的快捷键设置中查看")
                           .arg(name);
            }
        }
        return why;
    }

    // Does nothing when the session is already closed, so the destructor can follow an explicit
    // call. NoBlock sends Close without waiting for a reply, so shutting down does not hang on the
    // portal.
    void give_back() override {
        if (m_session.isEmpty())
            return;
        // Closing the session gives every key of it back.
        m_bus.call(QDBusMessage::createMethodCall(kPortalService, m_session,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")),
                   QDBus::NoBlock);
        // With the session name and the ids gone, an Activated still on its way is ignored.
        m_session.clear();
        m_ids.clear();
    }

  private slots:
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
        // Both tests are needed: the signal may belong to another session, or carry an id that was
        // not recorded as bound.
        const auto found = m_ids.find(id);
        if (session.path() == m_session && found != m_ids.end())
            m_pressed(found->second);
    }

  private:
    QDBusConnection m_bus;
    QString m_session;
    std::function<void(int)> m_pressed;
    int m_timeout_ms;
    std::map<QString, int> m_ids;
};

}  // namespace

// Writes the structure of a string and a property map that the portal expects for a shortcut. The
// field order is part of the wire format and must match operator>> below.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Takes a single key press only: an empty sequence, or one of several strokes such as Ctrl+K,
// Ctrl+C, gives an empty string. Ctrl+Alt+O gives CTRL+ALT+o.
QString portal_trigger(const QKeySequence& key) {
    if (key.count() != 1)
        return {};
    const QKeyCombination combination = key[0];
    const int k = combination.key();
    QString name;
    // Letters are written in lower case; Shift is told by its own part, not by a capital.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        name = QChar(u'a' + (k - Qt::Key_A));
    else if (k >= Qt::Key_0 && k <= Qt::Key_9)
        name = QChar(u'0' + (k - Qt::Key_0));
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        name = QStringLiteral("F%1").arg(k - Qt::Key_F1 + 1);
    else {
        // These are XKB key names, which differ from Qt's in spelling and case, as in Page_Up and
        // space. A key outside the table yields an empty string rather than a guess.
        static const std::map<int, QString> others = {
            {Qt::Key_Space, QStringLiteral("space")},
            {Qt::Key_Print, QStringLiteral("Print")},
            {Qt::Key_Insert, QStringLiteral("Insert")},
            {Qt::Key_Home, QStringLiteral("Home")},
            {Qt::Key_End, QStringLiteral("End")},
            {Qt::Key_PageUp, QStringLiteral("Page_Up")},
            {Qt::Key_PageDown, QStringLiteral("Page_Down")},
            {Qt::Key_Pause, QStringLiteral("Pause")},
            {Qt::Key_Delete, QStringLiteral("Delete")}};
        const auto found = others.find(k);
        if (found == others.end())
            return {};
        name = found->second;
    }
    QStringList parts;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    if (mods.testFlag(Qt::ControlModifier))
        parts << QStringLiteral("CTRL");
    if (mods.testFlag(Qt::AltModifier))
        parts << QStringLiteral("ALT");
    if (mods.testFlag(Qt::ShiftModifier))
        parts << QStringLiteral("SHIFT");
    // Qt's Meta is the Super or Windows key here, so Meta+Shift+F9 becomes SHIFT+LOGO+F9.
    if (mods.testFlag(Qt::MetaModifier))
        parts << QStringLiteral("LOGO");
    parts << name;
    return parts.join(QLatin1Char('+'));
}

// Asks for the interface's version property and looks only at whether a normal reply comes back,
// not at the number. An error, or no reply within 3 seconds, counts as not offered.
bool portal_offers_shortcuts(const QDBusConnection& connection) {
    QDBusConnection bus = connection;
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::unique_ptr<HotKeys> portal_hot_keys(const QDBusConnection& connection,
                                         std::function<void(int)> pressed, int timeout_ms) {
    QDBusConnection bus = connection;
    // Qt D-Bus can marshal a custom type only once it is registered, so the element and its list
    // are both registered before take_all sends them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // A program outside a sandbox is known to the portal by the id it registers, where the
    // portal has the registry (1.19 on); older ones take it from the desktop file.
    QDBusMessage registry = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    registry << kAppId << QVariantMap();
    // Sent before CreateSession so that the session is made under this id. The reply is dropped on
    // purpose: a portal without the registry answers with an error, and the work goes on.
    bus.call(registry, QDBus::BlockWithGui, 3000);
    const PortalAnswer session = portal_request(
        bus, kShortcuts, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), QStringLiteral("kestrune")}}, timeout_ms);
    // A string by the portal's documentation; an object path from some.
    const QVariant value = session.results.value(QStringLiteral("session_handle"));
    const QString handle = value.canConvert<QDBusObjectPath>()
                               ? value.value<QDBusObjectPath>().path()
                               : value.toString();
    // A timeout, a failed call, a refusal and a missing handle all end here, so the caller gets
    // either a usable session or null.
    if (!session.given || session.code != 0 || handle.isEmpty())
        return nullptr;
    // The new object takes over the session and closes it when destroyed; the same timeout then
    // applies to each binding request.
    return std::make_unique<PortalHotKeys>(bus, handle, std::move(pressed), timeout_ms);
}

}  // namespace kestrune::platform

#include "portal_shortcuts.moc"
