// The program's keys as the settings file sets them, the monitor the overlay opens on, and a
// second start handing its action to the program that runs.

#include "app/app.h"
#include "app/instance.h"
#include "capture/selection_overlay.h"
#include "support/fake_ports.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <atomic>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The check macros return from the function they stand in, so this helper returns void. Comparing
// the count written with bytes.size() catches a short write, which would otherwise test the
// program against half a settings file.
void write_settings(const TestApp& t, const QByteArray& bytes) {
    QFile f(QDir(t.working_dir).filePath(QStringLiteral("vt_config.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Also passes when no overlay is open, as after a key that must do nothing. The wait runs the
// event loop, so a close that finishes later still counts.
void close_overlay(App& a) {
    if (a.f1)
        a.closeDialog();
    QTRY_VERIFY(!a.f1);
}

// Its left edge is the width of the 1366x768 primary, so the two monitors touch without
// overlapping: x = 1365 is on the first, x = 1366 on the second.
const QRect kSecond(1366, 0, 1280, 1024);

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data adds rows. init() and cleanup() run around every row, so no row sees the settings or
// monitors of another.
class KeysAndMonitorsTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        m_t = std::make_unique<TestApp>();
        m_t->screen.picture = pattern_image(m_t->screen.screen_size);
    }
    // Destroys the program before the next init() builds one, so two never live at once.
    void cleanup() { m_t.reset(); }

    void keys_of_the_settings_data() {
        QTest::addColumn<QByteArray>("keys");  // the [keys] section's entries
        QTest::addColumn<QKeySequence>("pressed");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<QString>("note");  // in the status bar after start, or empty
        QTest::newRow("the default")
            << QByteArray() << QKeySequence("Ctrl+Alt+O") << true << QString();
        QTest::newRow("the user's key") << QByteArray("recognise = Ctrl+Shift+F9\n")
                                        << QKeySequence("Ctrl+Shift+F9") << true << QString();
        // Same settings as the row above, but the old default is pressed: a key set by the user
        // replaces Ctrl+Alt+O instead of joining it.
        QTest::newRow("the default no more") << QByteArray("recognise = Ctrl+Shift+F9\n")
                                             << QKeySequence("Ctrl+Alt+O") << false << QString();
        QTest::newRow("a key that cannot be keeps the default")
            << QByteArray("recognise = F\n") << QKeySequence("Ctrl+Alt+O") << true << "recognise";
    }

    void keys_of_the_settings() {
        QFETCH(QByteArray, keys);
        QFETCH(QKeySequence, pressed);
        QFETCH(bool, overlay);
        QFETCH(QString, note);
        // Written before start(), so the keys are in the file when the program starts.
        write_settings(*m_t, "[ocr]\nclient_id = K\nsecret = S\n\n[keys]\n" + keys);
        App& a = *m_t->app;
        a.start();
        QVERIFY(QTest::qWaitForWindowExposed(a.root));
        if (!note.isEmpty())
            QTRY_VERIFY2(
                a.label_end2->text().contains(note) || a.label_end2->toolTip().contains(note),
                qPrintable(a.label_end2->text()));
        QTest::keySequence(a.root, pressed);
        // Compared without waiting: the overlay has to be there by the time the key press returns.
        QCOMPARE(bool(a.f1), overlay);
        close_overlay(a);
    }

    // The toolbar button follows the window and the key follows the pointer. Every row puts window
    // and pointer on different monitors, so choosing by the wrong one gives the other rectangle.
    void overlay_on_its_monitor_data() {
        QTest::addColumn<QPoint>("window");   // where the main window stands
        QTest::addColumn<QPoint>("pointer");  // where the pointer is
        QTest::addColumn<bool>("by_key");
        QTest::addColumn<QRect>("covered");
        const QRect first(0, 0, 1366, 768);
        QTest::newRow("toolbar, window on the primary")
            << QPoint(100, 100) << QPoint(2000, 500) << false << first;
        QTest::newRow("toolbar, window on the second")
            << QPoint(1500, 100) << QPoint(200, 200) << false << kSecond;
        QTest::newRow("key, pointer on the second")
            << QPoint(100, 100) << QPoint(2000, 500) << true << kSecond;
        QTest::newRow("key, pointer on the primary")
            << QPoint(1500, 100) << QPoint(300, 300) << true << first;
    }

    void overlay_on_its_monitor() {
        QFETCH(QPoint, window);
        QFETCH(QPoint, pointer);
        QFETCH(bool, by_key);
        QFETCH(QRect, covered);
        // Mirrored, so that the two monitors' pictures differ and a crop taken from the wrong one
        // shows.
        m_t->screen.others.push_back({kSecond, pattern_image(kSecond.size()).mirrored()});
        App& a = *m_t->app;
        a.start();
        a.root->move(window);
        m_t->screen.pointer_at = pointer;
        if (by_key)
            a.act(KeyAction::Recognise);
        else
            a.button(QStringLiteral("bitmap1"))->click();
        QVERIFY(a.f1);
        // Exactly that monitor, and its own picture at one pixel a pixel.
        QCOMPARE(a.f1->geometry(), covered);
        QCOMPARE(m_t->screen.grabbed.back(), covered);
        // The crop counts from the overlay's own corner: on the second monitor (10, 10) is desktop
        // point (1376, 10), yet pixel (10, 10) of that monitor's picture.
        QCOMPARE(a.f1->crop(QRect(10, 10, 50, 40)),
                 (covered == kSecond ? m_t->screen.others.front().second : m_t->screen.picture)
                     .copy(10, 10, 50, 40));
        close_overlay(a);
    }

    void repeat_on_the_monitor_taken() {
        m_t->screen.others.push_back({kSecond, pattern_image(kSecond.size()).mirrored()});
        App& a = *m_t->app;
        a.start();
        a.root->move(1500, 100);
        a.screenGrab();
        QCOMPARE(a.f1->geometry(), kSecond);
        // The second point lies left of and above the first, so the selection runs backwards.
        drag(a.f1, QPoint(400, 300), QPoint(100, 200));
        QTRY_VERIFY(!a.f1);
        // The pointer and the window elsewhere now: the second monitor is read again.
        a.root->move(100, 100);
        m_t->screen.pointer_at = QPoint(300, 300);
        a.act(KeyAction::Repeat);
        QCOMPARE(m_t->screen.grabbed.back(), kSecond);
        // Repeating reuses the earlier selection, so no overlay opens.
        QVERIFY(!a.f1);
    }

    void start_options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");  // -1: none
        QTest::addColumn<QString>("unknown");
        QTest::newRow("none") << QStringList{"kestrune-ocr"} << -1 << QString();
        QTest::newRow("recognise")
            << QStringList{"kestrune-ocr", "--recognise"} << int(KeyAction::Recognise) << QString();
        // "-platform xcb" is neither an action nor reported as unknown.
        QTest::newRow("Qt's own options pass")
            << QStringList{"kestrune-ocr", "-platform", "xcb", "--clipboard"}
            << int(KeyAction::Clipboard) << QString();
        QTest::newRow("the last action counts")
            << QStringList{"kestrune-ocr", "--screenshot", "--repeat"} << int(KeyAction::Repeat)
            << QString();
        QTest::newRow("unknown") << QStringList{"kestrune-ocr", "--recognize"} << -1
                                 << "--recognize";
    }

    void start_options() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, unknown);
        const StartRequest request = start_request(arguments);
        QCOMPARE(request.action ? int(*request.action) : -1, action);
        QCOMPARE(request.unknown, unknown);
    }

    // The process id in the name keeps test runs going on at the same time from reaching each
    // other's server.
    void second_start_hands_its_action() {
        const QString name =
            QStringLiteral("kestrune-test-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(!hand_to_running(name, KeyAction::Recognise));  // none runs yet
        // Declared outside the block because the server's callback holds a reference to it and
        // must not outlive it.
        std::vector<KeyAction> done;
        {
            const InstanceServer server(name, [&](KeyAction a) { done.push_back(a); });
            QVERIFY(server.listening());
            // A second server under the name is not the running one: the first keeps it.
            const InstanceServer second(name, [](KeyAction) { QFAIL("the second server acted"); });
            QVERIFY(!second.listening());
            // From another thread, as from another process: the server reads in this one.
            for (const KeyAction action : {KeyAction::Screenshot, KeyAction::Repeat}) {
                // 0 means the call has not returned yet, 1 handed over, 2 refused.
                std::atomic<int> handed{0};
                std::unique_ptr<QThread> start(
                    QThread::create([&] { handed = hand_to_running(name, action) ? 1 : 2; }));
                start->start();
                // Waiting here runs this thread's event loop, which the server needs to read;
                // calling wait() first would block it. The wait() after it lets the thread end,
                // since a QThread must not be destroyed while running.
                QTRY_VERIFY(handed != 0);
                start->wait();
                QCOMPARE(int(handed), 1);
            }
            // Each hand-over ends before the next begins, so the order is fixed; the callback may
            // still run a little later, hence the retry.
            QTRY_COMPARE(done, (std::vector<KeyAction>{KeyAction::Screenshot, KeyAction::Repeat}));
        }
        // The server was destroyed at the end of the block, so the name no longer answers.
        QVERIFY(!hand_to_running(name, KeyAction::Recognise));  // it ended
    }

  private:
    std::unique_ptr<TestApp> m_t;
};

QTEST_MAIN(KeysAndMonitorsTest)
#include "test_keys_and_monitors.moc"
