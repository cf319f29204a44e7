// Keys from anywhere on X11, against a real X server: the key pressed as the keyboard would
// (XTEST, through xdotool) while no window of the test has the focus.

#include "platform/hot_keys.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <xcb/xcb.h>

using namespace kestrune;

namespace {

void press(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    QVERIFY(xdotool.waitForFinished(10000));
    QCOMPARE(xdotool.exitCode(), 0);
}

}  // namespace

class HotKeysX11Test : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(platform::hot_keys_note().isEmpty());
    }

    void key_from_anywhere_data() {
        QTest::addColumn<QString>("key");      // as the settings hold it
        QTest::addColumn<QString>("pressed");  // as xdotool types it
        QTest::addColumn<QString>("locks");    // lock keys on while it is pressed
        QTest::newRow("the default") << "Ctrl+Alt+O"
                                     << "ctrl+alt+o"
                                     << "";
        QTest::newRow("with NumLock on") << "Ctrl+Alt+O"
                                         << "ctrl+alt+o"
                                         << "Num_Lock";
        QTest::newRow("with CapsLock on") << "Ctrl+Alt+O"
                                          << "ctrl+alt+o"
                                          << "Caps_Lock";
        QTest::newRow("a key of the user's") << "Ctrl+Shift+F9"
                                             << "ctrl+shift+F9"
                                             << "";
        QTest::newRow("a figure") << "Alt+Meta+5"
                                  << "alt+super+5"
                                  << "";
    }

    void key_from_anywhere() {
        QFETCH(QString, key);
        QFETCH(QString, pressed);
        QFETCH(QString, locks);
        std::vector<int> seen;
        const auto keys = platform::system_hot_keys([&](int id) { seen.push_back(id); }, nullptr);
        QVERIFY(keys);
        QCOMPARE(keys->take(7, QKeySequence(key)), QString());
        if (!locks.isEmpty())
            press(locks);
        press(pressed);
        QTRY_COMPARE_WITH_TIMEOUT(seen, std::vector<int>{7}, 5000);
        // Another combination of the same letter is the other programs'.
        press(QStringLiteral("ctrl+o"));
        QTest::qWait(200);
        QCOMPARE(seen.size(), size_t(1));
        if (!locks.isEmpty())
            press(locks);
        // Given back, the key reaches the program no more.
        keys->give_back();
        press(pressed);
        QTest::qWait(300);
        QCOMPARE(seen.size(), size_t(1));
    }

    void key_another_program_holds() {
        // Another client of the same server, as another program would be, holds every key
        // with Ctrl+Alt+Shift.
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        QVERIFY(other && !xcb_connection_has_error(other));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        const uint16_t held = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
        xcb_generic_error_t* error = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, held, XCB_GRAB_ANY, XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC));
        QVERIFY(error == nullptr);
        std::vector<int> seen;
        const auto keys = platform::system_hot_keys([&](int id) { seen.push_back(id); }, nullptr);
        QVERIFY(keys);
        const QString why = keys->take(2, QKeySequence(QStringLiteral("Ctrl+Alt+Shift+K")));
        QVERIFY2(why.contains(QStringLiteral("已被其他程序占用")), qPrintable(why));
        // The other keys still work.
        QCOMPARE(keys->take(3, QKeySequence(QStringLiteral("Ctrl+Alt+O"))), QString());
        press(QStringLiteral("ctrl+alt+o"));
        QTRY_COMPARE_WITH_TIMEOUT(seen, std::vector<int>{3}, 5000);
        xcb_disconnect(other);
    }

    void keys_no_hot_key_can_be() {
        const auto keys = platform::system_hot_keys([](int) {}, nullptr);
        QVERIFY(keys);
        for (const char* key : {"Ctrl+Alt+Backspace", "Ctrl+K, Ctrl+L"})
            QVERIFY2(!keys->take(4, QKeySequence(QString::fromLatin1(key))).isEmpty(), key);
    }
};

QTEST_MAIN(HotKeysX11Test)
#include "test_hot_keys_x11.moc"
