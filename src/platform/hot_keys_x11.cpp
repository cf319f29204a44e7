// Keys from anywhere on X11: passive grabs of the key on the root window.

#include "platform/hot_keys_x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace kestrune::platform {

namespace {

// The locks the user may have on: a grab is made for each of their combinations, or the key
// would do nothing with NumLock on.
constexpr uint16_t kLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                               XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers a hot key is told apart by. CapsLock, NumLock (Mod2) and the mouse button bits of
// an event's state are left out.
constexpr uint16_t kModifierMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// The X error code for a grab that another client already has on the same key and modifiers.
constexpr uint8_t kBadAccess = 10;

// The X key symbol of a Qt key, for the keys a hot key can sensibly be.
std::optional<uint32_t> keysym_of(int key) {
    // Letters use their lower-case symbol, the unshifted one: Key_C gives 'a' + 2 = 0x63. Shift
    // travels as a modifier instead.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint32_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint32_t(key);
    // Both ranges are consecutive, so F5 becomes 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint32_t(0xffbe + (key - Qt::Key_F1));
    static const std::map<int, uint32_t> others = {
        {Qt::Key_Space, 0x20},      {Qt::Key_Print, 0xff61}, {Qt::Key_Insert, 0xff63},
        {Qt::Key_Home, 0xff50},     {Qt::Key_End, 0xff57},   {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56}, {Qt::Key_Pause, 0xff13}, {Qt::Key_Delete, 0xffff}};
    const auto found = others.find(key);
    return found == others.end() ? std::nullopt : std::optional(found->second);
}

// Alt is taken to be Mod1 and Meta to be Mod4, the usual X assignment; the server is not asked.
// Other Qt modifiers, such as the keypad's, are dropped.
uint16_t x_modifiers(Qt::KeyboardModifiers modifiers) {
    uint16_t mods = 0;
    mods |= modifiers.testFlag(Qt::ShiftModifier) ? XCB_MOD_MASK_SHIFT : 0;
    mods |= modifiers.testFlag(Qt::ControlModifier) ? XCB_MOD_MASK_CONTROL : 0;
    mods |= modifiers.testFlag(Qt::AltModifier) ? XCB_MOD_MASK_1 : 0;
    mods |= modifiers.testFlag(Qt::MetaModifier) ? XCB_MOD_MASK_4 : 0;
    return mods;
}

// Grabs keys on the root window and recognises their presses in Qt's native event stream. `take`
// records a key in `m_taken` only when its whole set of grabs succeeded; the filter matches
// presses against that list, and `give_back` releases what it holds.
class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter {
  public:
    X11HotKeys(xcb_connection_t* connection, std::function<void(int)> pressed)
        : m_connection(connection), m_pressed(std::move(pressed)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11HotKeys() override {
        give_back();
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    QString take(int id, const QKeySequence& key) override {
        if (key.count() != 1)
            return QStringLiteral("快捷键只能是一个组合键");
        const std::optional<uint32_t> keysym = keysym_of(key[0].key());
        const std::optional<uint8_t> code = keysym ? keycode_of(*keysym) : std::nullopt;
        if (!code)
            return QStringLiteral("%1 无法设为全局快捷键（不支持这个按键）")
                .arg(key.toString(QKeySequence::NativeText));
        const uint16_t mods = x_modifiers(key[0].keyboardModifiers());
        // The requests are all sent before the first answer is awaited, so the grabs do not each
        // cost a round trip to the server.
        std::vector<xcb_void_cookie_t> cookies;
        for (const uint16_t locks : kLocks) {
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, mods | locks, *code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool held = false;
        bool refused = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
                // One BadAccess among the answers is enough to report the key as held by another
                // program; other errors count as a plain refusal.
                held = held || error->error_code == kBadAccess;
                refused = true;
                std::free(error);
            }
        }
        if (refused) {
            // None of its grabs stays: with some locks on the key would act, with others not.
            for (const uint16_t locks : kLocks)
                xcb_ungrab_key(m_connection, *code, m_root, mods | locks);
            xcb_flush(m_connection);
            return (held ? QStringLiteral("%1 已被其他程序占用，请换一个快捷键")
                         : QStringLiteral("系统不接受 %1 作为全局快捷键"))
                .arg(key.toString(QKeySequence::NativeText));
        }
        // The modifiers are stored without lock bits: the filter compares them with a masked
        // state, and `give_back` adds each lock combination again.
        m_taken.push_back({id, *code, mods});
        return QString();
    }

    // The list is emptied at the end, so a second call, such as the destructor's after an explicit
    // one, sends nothing.
    void give_back() override {
        for (const Taken& t : m_taken) {
            for (const uint16_t locks : kLocks)
                xcb_ungrab_key(m_connection, t.code, m_root, t.mods | locks);
        }
        if (!m_taken.empty())
            xcb_flush(m_connection);
        m_taken.clear();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit only marks an event sent by a client through SendEvent; without it the
        // event type remains.
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
            return false;
        const auto* press = static_cast<const xcb_key_press_event_t*>(message);
        for (const Taken& t : m_taken) {
            // With Ctrl and NumLock down the state is 0x14; masked with 0x4d it is 0x04, which
            // equals the stored Ctrl.
            if (press->detail == t.code && (press->state & kModifierMask) == t.mods) {
                // After the event: the action opens windows, which the filter must not wait on.
                const int id = t.id;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [this, id] { m_pressed(id); },
                    Qt::QueuedConnection);
                // True ends the event's handling here, so Qt does not also deliver the key press
                // to a window.
                return true;
            }
        }
        return false;
    }

  private:
    struct Taken {
        int id;
        uint8_t code;
        uint16_t mods;
    };

    // Searches the server's keyboard table for the first keycode that carries the symbol; empty
    // when the layout has no such key or the server gives no answer. It waits for the reply.
    std::optional<uint8_t> keycode_of(uint32_t keysym) const {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const uint8_t first = setup->min_keycode;
        // Both ends are included: keycodes 8 to 255 make 248 entries.
        const int count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, first, uint8_t(count)), nullptr);
        if (!reply)
            return std::nullopt;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int per = reply->keysyms_per_keycode;
        std::optional<uint8_t> found;
        for (int code = 0; code < count && !found; ++code) {
            // The key's own symbol and its shifted one (letters are listed in both cases).
            for (int level = 0; level < std::min(per, 2) && !found; ++level) {
                // The table holds `per` symbols for each keycode in turn. With `first` 8 and `per`
                // 7, `code` 30 at level 0 reads entry 210 and stands for keycode 38.
                if (syms[code * per + level] == keysym)
                    found = uint8_t(first + code);
            }
        }
        std::free(reply);
        return found;
    }

    // Borrowed from the caller, never closed here; it must outlive this object, whose destructor
    // still sends ungrabs through it.
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::function<void(int)> m_pressed;
    std::vector<Taken> m_taken;
};

}  // namespace

std::unique_ptr<HotKeys> x11_hot_keys(xcb_connection_t* connection,
                                      std::function<void(int)> pressed) {
    return std::make_unique<X11HotKeys>(connection, std::move(pressed));
}

}  // namespace kestrune::platform
