// Keys from anywhere on Windows: RegisterHotKey and WM_HOTKEY, the key typed as the keyboard
// would (SendInput), and a key another program registered first.

#include "platform/hot_keys.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <windows.h>

#include <atomic>

using namespace kestrune;

namespace {

// Presses the keys in the order given and releases them in reverse, all in one SendInput call.
// {VK_CONTROL, VK_MENU, 'O'} becomes six events: Ctrl, Alt and O down, then O, Alt and Ctrl up, so
// the modifiers are held while O goes down.
void type(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (const WORD vk : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = vk;
        inputs.push_back(down);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *--it;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    // SendInput returns how many events it inserted. A mismatch marks the test failed but returns
    // only from this helper.
    QCOMPARE(SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)), UINT(inputs.size()));
}

}  // namespace

class HotKeysWinTest : public QObject {
    Q_OBJECT
  private slots:
    void registered_and_pressed_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<int>>("typed");  // virtual keys, pressed in order
        QTest::newRow("the default") << "Ctrl+Alt+O" << QList<int>{VK_CONTROL, VK_MENU, 'O'};
        QTest::newRow("a key of the user's")
            << "Ctrl+Shift+F9" << QList<int>{VK_CONTROL, VK_SHIFT, VK_F9};
    }

    void registered_and_pressed() {
        QFETCH(QString, key);
        QFETCH(QList<int>, typed);
        std::vector<int> seen;
        // `seen` is declared before `keys`, so it outlives the object whose callback refers to it.
        const auto keys = platform::system_hot_keys([&](int id) { seen.push_back(id); }, nullptr);
        QVERIFY(keys);
        // An empty string means the key was taken; otherwise the text says why not.
        QCOMPARE(keys->take(4, QKeySequence(key)), QString());
        QCOMPARE(typed.size(), 3);
        type({WORD(typed[0]), WORD(typed[1]), WORD(typed[2])});
        // The press arrives as a posted message, so the wait has to keep processing events.
        QTRY_COMPARE_WITH_TIMEOUT(seen, std::vector<int>{4}, 5000);
        keys->give_back();
        type({WORD(typed[0]), WORD(typed[1]), WORD(typed[2])});
        // Events are still processed here, so a press wrongly delivered after give_back() would
        // make the count 2.
        QTest::qWait(300);
        QCOMPARE(seen.size(), size_t(1));
    }

    void key_another_program_holds() {
        // Another thread's registration stands for another program's.
        std::atomic<int> state{0};
        // With a null window the registration belongs to the calling thread, so this same thread
        // registers, stays alive and unregisters. `state` goes from 0 to 1 (held) or 2 (refused),
        // and 3 asks it to finish.
        QThread* other = QThread::create([&] {
            state = RegisterHotKey(nullptr, 77, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'K') ? 1 : 2;
            while (state != 3)
                QThread::msleep(10);
            UnregisterHotKey(nullptr, 77);
        });
        other->start();
        QTRY_VERIFY(state != 0);
        QCOMPARE(int(state), 1);
        std::vector<int> seen;
        const auto keys = platform::system_hot_keys([&](int id) { seen.push_back(id); }, nullptr);
        const QString why = keys->take(1, QKeySequence(QStringLiteral("Ctrl+Alt+K")));
        QVERIFY2(why.contains(QStringLiteral("已被其他程序占用")), qPrintable(why));
        // The other keys still work.
        QCOMPARE(keys->take(2, QKeySequence(QStringLiteral("Ctrl+Alt+O"))), QString());
        type({VK_CONTROL, VK_MENU, 'O'});
        QTRY_COMPARE_WITH_TIMEOUT(seen, std::vector<int>{2}, 5000);
        state = 3;
        // The thread uses `state` by reference, so it must end before this function does.
        other->wait();
        delete other;
    }
};

QTEST_MAIN(HotKeysWinTest)
#include "test_hot_keys_win.moc"
