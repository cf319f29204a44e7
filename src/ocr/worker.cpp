#include "ocr/worker.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <new>

namespace kestrune {

namespace {

// How often the waiting side looks whether the recognition is to stop.
constexpr int kWatchMs = 20;

LocalOcrResult failure(const QString& error) {
    LocalOcrResult result;
    result.error = error;
    return result;
}

struct Job {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    LocalOcrResult result;
};

}  // namespace

OcrWorker::OcrWorker(EngineFactory make_engine, uint stack_size)
    : m_make_engine(std::move(make_engine)) {
    m_thread.setObjectName(QStringLiteral("local-ocr"));
    if (stack_size != 0) {
        m_thread.setStackSize(stack_size);
    }
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
}

OcrWorker::~OcrWorker() {
    if (m_thread.isRunning()) {
        // A warm-up under way (the overlay was open when the program quit) ends now rather
        // than when it is done.
        if (TextEngine* engine = m_live_engine.load())
            engine->interrupt();
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_live_engine = nullptr;
                m_engine.reset();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    delete m_context;
}

TextEngine& OcrWorker::engine() {
    if (!m_engine) {
        m_engine = m_make_engine();
        m_live_engine = m_engine.get();
    }
    return *m_engine;
}

bool OcrWorker::start_thread() {
    if (!m_thread.isRunning())
        m_thread.start();
    // QThread::start says it failed only by leaving the thread not running.
    return m_thread.isRunning();
}

void OcrWorker::prepare() {
    if (m_live_engine.load() != nullptr || !start_thread())
        return;
    QMetaObject::invokeMethod(m_context, [this] {
        try {
            engine().warm_up();
        } catch (...) {
            // The recognition that follows meets the same fault and reports it.
        }
    });
}

LocalOcrResult OcrWorker::run(const QImage& picture, const std::shared_ptr<OcrControl>& control) {
    if (m_busy) {
        return failure(QStringLiteral("本机文字识别正在进行中。"));
    }
    if (!start_thread()) {
        return failure(QStringLiteral("本机文字识别无法启动工作线程（系统资源不足）。"));
    }
    m_busy = true;
    QElapsedTimer elapsed;
    elapsed.start();
    const quint64 number = ++m_jobs;
    auto job = std::make_shared<Job>();
    QEventLoop loop;
    const QMetaObject::Connection quit = connect(
        this, &OcrWorker::jobDone, &loop,
        [&loop, number](quint64 done) {
            if (done == number)
                loop.quit();
        },
        Qt::QueuedConnection);
    // The engine checks `control` only between its steps; a step (loading, a model's run)
    // can take seconds on a large picture, so the stop is watched for here.
    QTimer watch;
    watch.setInterval(kWatchMs);
    connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!control->cancelled && control->deadline_ms > 0 &&
            elapsed.elapsed() > control->deadline_ms) {
            control->timed_out = true;
            control->cancelled = true;
        }
        if (control->cancelled)
            loop.quit();
    });
    QMetaObject::invokeMethod(m_context, [this, picture, control, job, number] {
        LocalOcrResult result;
        try {
            result = engine().recognise(picture, *control);
        } catch (const std::bad_alloc&) {
            result = failure(QStringLiteral("本机文字识别时内存不足，请选择较小的区域。"));
        } catch (...) {
            result = failure(QStringLiteral("本机文字识别引擎出错，未能完成识别。"));
        }
        {
            const std::lock_guard<std::mutex> lock(job->mutex);
            job->result = std::move(result);
            job->done = true;
        }
        job->finished.notify_all();
        emit jobDone(number);
    });
    const auto done = [&job] {
        const std::lock_guard<std::mutex> lock(job->mutex);
        return job->done;
    };
    if (!done()) {
        watch.start();
        loop.exec();
        watch.stop();
    }
    disconnect(quit);
    m_busy = false;
    if (done()) {
        const std::lock_guard<std::mutex> lock(job->mutex);
        return std::move(job->result);
    }
    // Stopped, or the loop was ended from outside: nobody waits for this text any more.
    control->cancelled = true;
    if (TextEngine* engine = m_live_engine.load()) {
        engine->interrupt();
    }
    LocalOcrResult stopped;
    stopped.stopped = control->timed_out ? OcrStop::TimedOut : OcrStop::Cancelled;
    return stopped;
}

}  // namespace kestrune
