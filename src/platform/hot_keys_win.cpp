// Keys from anywhere on Windows: RegisterHotKey, its WM_HOTKEY taken in a native event filter.

#include "platform/hot_keys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

#include <map>
#include <optional>
#include <vector>

namespace kestrune::platform {

namespace {

std::optional<UINT> virtual_key_of(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return UINT('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return UINT(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return UINT(VK_F1 + (key - Qt::Key_F1));
    static const std::map<int, UINT> others = {
        {Qt::Key_Space, VK_SPACE},   {Qt::Key_Print, VK_SNAPSHOT}, {Qt::Key_Insert, VK_INSERT},
        {Qt::Key_Home, VK_HOME},     {Qt::Key_End, VK_END},        {Qt::Key_PageUp, VK_PRIOR},
        {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Pause, VK_PAUSE},    {Qt::Key_Delete, VK_DELETE}};
    const auto found = others.find(key);
    return found == others.end() ? std::nullopt : std::optional(found->second);
}

// Ctrl+Alt is AltGr on Windows: on a layout that types a character with AltGr and the key
// (ó on a Polish keyboard's AltGr+O), taking the key would take the character from the user.
bool types_a_character(UINT vk, UINT modifiers) {
    if ((modifiers & (MOD_CONTROL | MOD_ALT)) != (MOD_CONTROL | MOD_ALT))
        return false;
    BYTE state[256] = {};
    state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
    state[VK_MENU] = state[VK_RMENU] = 0x80;
    if (modifiers & MOD_SHIFT)
        state[VK_SHIFT] = 0x80;
    const HKL layout = GetKeyboardLayout(0);
    WCHAR typed[8] = {};
    // Flag 4: the keyboard's dead-key state stays as it was.
    const int count =
        ToUnicodeEx(vk, MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout), state, typed, 8, 4, layout);
    return count > 0 && typed[0] >= 0x20;
}

class WindowsHotKeys final : public HotKeys, public QAbstractNativeEventFilter {
  public:
    explicit WindowsHotKeys(std::function<void(int)> pressed) : m_pressed(std::move(pressed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowsHotKeys() override {
        give_back();
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    WindowsHotKeys(const WindowsHotKeys&) = delete;
    WindowsHotKeys& operator=(const WindowsHotKeys&) = delete;

    QString take(int id, const QKeySequence& key) override {
        const QString name = key.toString(QKeySequence::NativeText);
        if (key.count() != 1)
            return QStringLiteral("快捷键只能是一个组合键");
        const std::optional<UINT> vk = virtual_key_of(key[0].key());
        if (!vk)
            return QStringLiteral("%1 无法设为全局快捷键（不支持这个按键）").arg(name);
        const Qt::KeyboardModifiers mods = key[0].keyboardModifiers();
        UINT modifiers = MOD_NOREPEAT;
        modifiers |= mods.testFlag(Qt::ControlModifier) ? MOD_CONTROL : 0;
        modifiers |= mods.testFlag(Qt::AltModifier) ? MOD_ALT : 0;
        modifiers |= mods.testFlag(Qt::ShiftModifier) ? MOD_SHIFT : 0;
        modifiers |= mods.testFlag(Qt::MetaModifier) ? MOD_WIN : 0;
        if (types_a_character(*vk, modifiers))
            return QStringLiteral("%1 在当前键盘布局中用于输入字符（AltGr），请换一个快捷键")
                .arg(name);
        // The thread's own queue: no window of the program needs to exist or stay.
        if (!RegisterHotKey(nullptr, id + kFirstId, modifiers, *vk))
            return QStringLiteral("%1 已被其他程序占用，请换一个快捷键").arg(name);
        m_taken.push_back(id + kFirstId);
        return QString();
    }

    void give_back() override {
        for (const int id : m_taken)
            UnregisterHotKey(nullptr, id);
        m_taken.clear();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_dispatcher_MSG" && type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_HOTKEY)
            return false;
        const int id = int(msg->wParam);
        if (std::find(m_taken.begin(), m_taken.end(), id) == m_taken.end())
            return false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, id] { m_pressed(id - kFirstId); },
            Qt::QueuedConnection);
        return true;
    }

  private:
    // Ids a program may give its hot keys run from 0 to 0xBFFF; 0 is left alone.
    static constexpr int kFirstId = 1;
    std::function<void(int)> m_pressed;
    std::vector<int> m_taken;
};

}  // namespace

QString hot_keys_note() {
    return QString();
}

std::unique_ptr<HotKeys> system_hot_keys(std::function<void(int)> pressed, QString* why) {
    Q_UNUSED(why);
    return std::make_unique<WindowsHotKeys>(std::move(pressed));
}

}  // namespace kestrune::platform
