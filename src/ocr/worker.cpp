#include "ocr/worker.h"

#include <QEventLoop>

#include <condition_variable>
#include <mutex>
#include <new>

namespace kestrune {

namespace {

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
        QMetaObject::invokeMethod(
            m_context, [this] { m_engine.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    delete m_context;
}

LocalOcrResult OcrWorker::run(const QImage& picture, const std::shared_ptr<OcrControl>& control) {
    if (m_busy) {
        return failure(QStringLiteral("本机文字识别正在进行中。"));
    }
    if (!m_thread.isRunning()) {
        m_thread.start();
        // QThread::start says it failed only by leaving the thread not running.
        if (!m_thread.isRunning()) {
            return failure(QStringLiteral("本机文字识别无法启动工作线程（系统资源不足）。"));
        }
    }
    m_busy = true;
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
    QMetaObject::invokeMethod(m_context, [this, picture, control, job, number] {
        LocalOcrResult result;
        try {
            if (!m_engine) {
                m_engine = m_make_engine();
            }
            result = m_engine->recognise(picture, *control);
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
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        if (!job->done) {
            lock.unlock();
            loop.exec();
        }
    }
    disconnect(quit);
    std::unique_lock<std::mutex> lock(job->mutex);
    if (!job->done) {
        // The loop was ended from outside: nobody waits for this text any more.
        control->cancelled = true;
        job->finished.wait(lock, [&job] { return job->done; });
    }
    m_busy = false;
    return std::move(job->result);
}

}  // namespace kestrune
