#include "ocr/parallel.h"
#include "ocr/worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

using kestrune::LocalOcrResult;
using kestrune::OcrControl;
using kestrune::OcrStop;
using kestrune::OcrWorker;
using kestrune::TextEngine;

namespace {

// What an engine does when asked to read, for the worker's sake.
enum class Behaviour {
    Read,
    ThrowBadAlloc,
    Throw,
    ThrowBadAllocOnAReadingThread,
    WaitForCancel,
    WaitForRelease
};

// Lets a WaitForRelease engine finish its read.
std::atomic<bool> g_release{false};

// Behaves as its script says, one entry a read, and reads once the script has run out.
class ScriptedEngine final : public TextEngine {
  public:
    ScriptedEngine(std::vector<Behaviour> script, Qt::HANDLE* made_on, Qt::HANDLE* destroyed_on)
        : m_script(std::move(script)), m_destroyed_on(destroyed_on) {
        *made_on = QThread::currentThreadId();
    }
    ~ScriptedEngine() override { *m_destroyed_on = QThread::currentThreadId(); }

    LocalOcrResult recognise(const QImage& picture, OcrControl& control) override {
        Behaviour behaviour = Behaviour::Read;
        if (!m_script.empty()) {
            behaviour = m_script.front();
            m_script.erase(m_script.begin());
        }
        switch (behaviour) {
            case Behaviour::ThrowBadAlloc:
                throw std::bad_alloc();
            case Behaviour::Throw:
                throw std::runtime_error("engine fault");
            case Behaviour::ThrowBadAllocOnAReadingThread:
                // As the engine reads lines on every core: one line's run out of memory.
                kestrune::for_each_index(64, 4, [&](size_t i) {
                    if (i == 9)
                        throw std::bad_alloc();
                    QThread::msleep(1);
                    return true;
                });
                break;
            case Behaviour::WaitForRelease:
                while (!g_release && !control.cancelled) {
                    QThread::msleep(5);
                }
                if (control.cancelled) {
                    return LocalOcrResult{std::nullopt, QString(), OcrStop::Cancelled, QString(),
                                          QString()};
                }
                break;
            case Behaviour::WaitForCancel:
                while (!control.cancelled) {
                    QThread::msleep(5);
                }
                return LocalOcrResult{std::nullopt, QString(), OcrStop::Cancelled, QString(),
                                      QString()};
            case Behaviour::Read:
                break;
        }
        ++m_reads;
        return LocalOcrResult{
            QStringLiteral("%1x%2 #%3\n").arg(picture.width()).arg(picture.height()).arg(m_reads),
            QString(), OcrStop::None, QString(), QString()};
    }

  private:
    std::vector<Behaviour> m_script;
    Qt::HANDLE* m_destroyed_on;
    int m_reads = 0;
};

// Warms up until it is interrupted.
class SlowToWarmEngine final : public TextEngine {
  public:
    explicit SlowToWarmEngine(std::atomic<bool>* warming, std::atomic<bool>* interrupted)
        : m_warming(warming), m_interrupted(interrupted) {}
    void warm_up() override {
        *m_warming = true;
        // Long enough that a worker which only waited would hold its test up past its limit.
        for (int i = 0; i < 60000 && !*m_interrupted; ++i)
            QThread::msleep(5);
    }
    void interrupt() override { *m_interrupted = true; }
    LocalOcrResult recognise(const QImage&, OcrControl&) override {
        return LocalOcrResult{QStringLiteral("read"), QString(), OcrStop::None, QString(),
                              QString()};
    }

  private:
    std::atomic<bool>* m_warming;
    std::atomic<bool>* m_interrupted;
};

// Reads on, whatever the control says, until it is interrupted (a model's run in progress):
// only the worker's own watch can stop it. Records its warm-ups and what came first.
class StubbornEngine final : public TextEngine {
  public:
    StubbornEngine(bool stubborn, std::atomic<int>* warm_ups, std::atomic<bool>* interrupted,
                   std::atomic<bool>* warmed_before_reading)
        : m_stubborn(stubborn),
          m_warm_ups(warm_ups),
          m_interrupted(interrupted),
          m_warmed_before_reading(warmed_before_reading) {}
    void warm_up() override { ++*m_warm_ups; }
    void interrupt() override { *m_interrupted = true; }
    LocalOcrResult recognise(const QImage&, OcrControl&) override {
        *m_warmed_before_reading = *m_warm_ups > 0;
        if (m_stubborn) {
            m_stubborn = false;
            for (int i = 0; i < 60000 && !*m_interrupted; ++i)
                QThread::msleep(5);
            return LocalOcrResult{QStringLiteral("too late"), QString(), OcrStop::None, QString(),
                                  QString()};
        }
        return LocalOcrResult{QStringLiteral("read"), QString(), OcrStop::None, QString(),
                              QString()};
    }

  private:
    bool m_stubborn;
    std::atomic<int>* m_warm_ups;
    std::atomic<bool>* m_interrupted;
    std::atomic<bool>* m_warmed_before_reading;
};

}  // namespace

class TestOcrWorker : public QObject {
    Q_OBJECT

  private slots:
    // One engine, made on the worker's thread at the first recognition, kept for the next
    // ones and destroyed on that same thread with the worker.
    void engine_lives_on_one_thread() {
        Qt::HANDLE made_on = nullptr;
        Qt::HANDLE destroyed_on = nullptr;
        int engines = 0;
        {
            OcrWorker worker([&] {
                ++engines;
                return std::make_unique<ScriptedEngine>(std::vector{Behaviour::Read}, &made_on,
                                                        &destroyed_on);
            });
            QCOMPARE(engines, 0);  // nothing loads before it is needed
            auto control = std::make_shared<OcrControl>();
            QCOMPARE(*worker.run(QImage(3, 2, QImage::Format_RGB888), control).text,
                     QStringLiteral("3x2 #1\n"));
            QCOMPARE(*worker.run(QImage(5, 4, QImage::Format_RGB888), control).text,
                     QStringLiteral("5x4 #2\n"));
            QCOMPARE(engines, 1);
            QVERIFY(made_on != QThread::currentThreadId());
        }
        QCOMPARE(destroyed_on, made_on);
    }

    // Whatever the engine throws ends as an error for the user, never as the program's end.
    void engine_faults_become_errors_data() {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("says");
        QTest::newRow("out of memory") << int(Behaviour::ThrowBadAlloc) << "内存不足";
        QTest::newRow("any exception") << int(Behaviour::Throw) << "出错";
        QTest::newRow("out of memory on a reading thread")
            << int(Behaviour::ThrowBadAllocOnAReadingThread) << "内存不足";
    }

    void engine_faults_become_errors() {
        QFETCH(int, behaviour);
        QFETCH(QString, says);
        Qt::HANDLE made_on = nullptr;
        Qt::HANDLE destroyed_on = nullptr;
        OcrWorker worker([&] {
            return std::make_unique<ScriptedEngine>(std::vector{Behaviour(behaviour)}, &made_on,
                                                    &destroyed_on);
        });
        const LocalOcrResult result =
            worker.run(QImage(3, 2, QImage::Format_RGB888), std::make_shared<OcrControl>());
        QVERIFY(!result.text);
        QVERIFY2(result.error.contains(says), qPrintable(result.error));
        // The worker still serves: the same engine reads the next picture.
        const LocalOcrResult next =
            worker.run(QImage(3, 2, QImage::Format_RGB888), std::make_shared<OcrControl>());
        QVERIFY2(next.error.isEmpty(), qPrintable(next.error));
        QCOMPARE(next.text.value_or(QString()), QStringLiteral("3x2 #1\n"));
    }

    // An engine step that never looks at the control (a model's run) is ended by the worker's
    // own deadline: the stop comes back at once, the engine is interrupted, and the worker
    // serves the next picture.
    void the_worker_keeps_its_deadline() {
        std::atomic<int> warm_ups{0};
        std::atomic<bool> interrupted{false};
        std::atomic<bool> warmed{false};
        OcrWorker worker([&] {
            return std::make_unique<StubbornEngine>(true, &warm_ups, &interrupted, &warmed);
        });
        auto control = std::make_shared<OcrControl>();
        control->deadline_ms = 200;
        const LocalOcrResult stopped = worker.run(QImage(3, 2, QImage::Format_RGB888), control);
        QCOMPARE(int(stopped.stopped), int(OcrStop::TimedOut));
        QVERIFY(!stopped.text);
        QVERIFY(interrupted.load());
        const LocalOcrResult next =
            worker.run(QImage(3, 2, QImage::Format_RGB888), std::make_shared<OcrControl>());
        QCOMPARE(next.text.value_or(next.error), QStringLiteral("read"));
    }

    // prepare() makes and warms the engine once, on the worker's thread, before the first
    // recognition reads; preparing again warms nothing more.
    void the_warm_up_comes_first_and_once() {
        std::atomic<int> warm_ups{0};
        std::atomic<bool> interrupted{false};
        std::atomic<bool> warmed{false};
        OcrWorker worker([&] {
            return std::make_unique<StubbornEngine>(false, &warm_ups, &interrupted, &warmed);
        });
        worker.prepare();
        const LocalOcrResult result =
            worker.run(QImage(3, 2, QImage::Format_RGB888), std::make_shared<OcrControl>());
        QCOMPARE(result.text.value_or(result.error), QStringLiteral("read"));
        QVERIFY(warmed.load());
        worker.prepare();
        QVERIFY(
            worker.run(QImage(3, 2, QImage::Format_RGB888), std::make_shared<OcrControl>()).text);
        QCOMPARE(warm_ups.load(), 1);
    }

    // The program quits while the engine warms up (the overlay had just opened): the warm-up
    // is interrupted, not waited for.
    void quitting_during_the_warm_up() {
        std::atomic<bool> warming{false};
        std::atomic<bool> interrupted{false};
        {
            OcrWorker worker(
                [&] { return std::make_unique<SlowToWarmEngine>(&warming, &interrupted); });
            worker.prepare();
            QTRY_VERIFY(warming.load());
        }
        QVERIFY(interrupted.load());
    }

    // A task that throws stops the others, which end their runs, and its exception comes back
    // to the caller once every thread has ended.
    void parallel_work_stops_at_a_fault() {
        std::atomic<int> done{0};
        std::atomic<int> running{0};
        bool thrown = false;
        try {
            kestrune::for_each_index(1000, 4, [&](size_t i) {
                ++running;
                QThread::msleep(1);
                --running;
                if (i == 20)
                    throw std::runtime_error("line fault");
                ++done;
                return true;
            });
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(running.load(), 0);
        QVERIFY2(done < 100, qPrintable(QString::number(done)));
    }

    // A completion signal that arrives late, after its job's wait has ended, must not end the
    // wait of the job that runs then.
    void a_late_completion_ends_no_other_wait() {
        Qt::HANDLE made_on = nullptr;
        Qt::HANDLE destroyed_on = nullptr;
        OcrWorker worker([&] {
            // The first job reads at once, the second one waits to be released.
            return std::make_unique<ScriptedEngine>(
                std::vector{Behaviour::Read, Behaviour::WaitForRelease}, &made_on, &destroyed_on);
        });
        QVERIFY(
            worker.run(QImage(3, 2, QImage::Format_RGB888), std::make_shared<OcrControl>()).text);
        g_release = false;
        // The first job's signal, late, while the second one reads.
        QTimer::singleShot(30, &worker, [&worker] { emit worker.jobDone(1); });
        QTimer::singleShot(150, [] { g_release = true; });
        auto control = std::make_shared<OcrControl>();
        const LocalOcrResult result = worker.run(QImage(5, 4, QImage::Format_RGB888), control);
        QVERIFY(!control->cancelled);
        QVERIFY(result.stopped == OcrStop::None);
        QCOMPARE(result.text.value_or(QString()), QStringLiteral("5x4 #2\n"));
    }

    // A thread that cannot start gives an error at once instead of a wait for ever.
    void thread_that_cannot_start() {
        Qt::HANDLE made_on = nullptr;
        Qt::HANDLE destroyed_on = nullptr;
        // Below every system's smallest stack: POSIX threads refuse it.
        OcrWorker worker(
            [&] {
                return std::make_unique<ScriptedEngine>(std::vector{Behaviour::Read}, &made_on,
                                                        &destroyed_on);
            },
            1);
        const LocalOcrResult result =
            worker.run(QImage(3, 2, QImage::Format_RGB888), std::make_shared<OcrControl>());
        if (result.text) {
            QSKIP("this system starts a thread whatever stack size it is given");
        }
        QVERIFY2(result.error.contains(QStringLiteral("线程")), qPrintable(result.error));
    }

    // The program quits while the engine reads: the waiting loop ends from outside, the
    // recognition is cancelled and waited for, and nothing is left running.
    void quitting_while_it_reads() {
        Qt::HANDLE made_on = nullptr;
        Qt::HANDLE destroyed_on = nullptr;
        OcrWorker worker([&] {
            return std::make_unique<ScriptedEngine>(std::vector{Behaviour::WaitForCancel}, &made_on,
                                                    &destroyed_on);
        });
        auto control = std::make_shared<OcrControl>();
        QEventLoop outer;
        QTimer::singleShot(0, &outer, [&] {
            QTimer::singleShot(50, [&outer] { outer.exit(); });
            QTimer::singleShot(60, [] { QCoreApplication::exit(0); });
            const LocalOcrResult result = worker.run(QImage(3, 2, QImage::Format_RGB888), control);
            QVERIFY(result.stopped == OcrStop::Cancelled);
            outer.exit();
        });
        outer.exec();
        QVERIFY(control->cancelled);
    }
};

QTEST_GUILESS_MAIN(TestOcrWorker)
#include "test_ocr_worker.moc"
