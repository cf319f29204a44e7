#pragma once

#include "ocr/engine.h"

#include <QImage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace kestrune {

// One long-lived thread that owns the engine: the engine is made there on the first
// recognition, used there for every later one and destroyed there before the thread ends,
// so that what it keeps per thread is set up and torn down in order, and closing the
// program never waits on a thread left behind.
class OcrWorker : public QObject {
    Q_OBJECT
  public:
    using EngineFactory = std::function<std::unique_ptr<TextEngine>()>;

    // `make_engine` runs on the worker thread. `stack_size`: 0 for the system's default.
    explicit OcrWorker(EngineFactory make_engine, uint stack_size = 0);
    ~OcrWorker() override;
    OcrWorker(const OcrWorker&) = delete;
    OcrWorker& operator=(const OcrWorker&) = delete;

    // Reads the picture on the worker thread while this thread's events go on being
    // processed (the caller decides which reach the windows), and returns when it is done.
    // Never throws: an engine that throws, a thread that cannot start or a second call while
    // one runs gives an error. Once `control` is cancelled, its deadline (counted from this
    // call) has passed or the waiting loop is ended from outside (the program quits), it
    // interrupts the engine and returns at once with the stop, whatever the engine is
    // doing; the stopped job ends on the worker thread, before the next one starts there.
    LocalOcrResult run(const QImage& picture, const std::shared_ptr<OcrControl>& control);

    // Makes and loads the engine on the worker thread, unless it is there, without waiting
    // for it; a recognition asked for meanwhile starts once it is loaded.
    void prepare();

  signals:
    // Emitted on the worker thread when the job of that number has its result.
    void jobDone(quint64 job);

  private:
    bool start_thread();
    TextEngine& engine();  // on m_thread: made on first use

    EngineFactory m_make_engine;
    QThread m_thread;
    QObject* m_context = nullptr;          // lives on m_thread; the jobs are posted to it
    std::unique_ptr<TextEngine> m_engine;  // made, used and destroyed on m_thread only
    // The same engine, for interrupting it from this thread.
    std::atomic<TextEngine*> m_live_engine{nullptr};
    bool m_busy = false;
    quint64 m_jobs = 0;  // numbers the jobs, so a late signal of one never ends another's wait
};

}  // namespace kestrune
