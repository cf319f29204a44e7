#pragma once

// Shared by the fuzz targets: a check that stops the run, a reader for the fuzzer's bytes,
// and a UTF-8 decoder of our own, so that the program's decoders are judged against
// something other than themselves.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A property that does not hold is a finding: abort, so that libFuzzer keeps the input and
// the replay test fails on it.
#define FUZZ_CHECK(condition)                                    \
    do {                                                         \
        if (!(condition)) {                                      \
            kestrune_fuzz::fail(#condition, __FILE__, __LINE__); \
        }                                                        \
    } while (false)

namespace kestrune_fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// Takes numbers and pieces from the front of the input; past its end every number is 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    std::uint16_t u16() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }

    // Up to `n` bytes.
    QByteArray bytes(std::size_t n) {
        const std::size_t take = n < size_ - pos_ ? n : size_ - pos_;
        QByteArray out(reinterpret_cast<const char*>(data_ + pos_), static_cast<qsizetype>(take));
        pos_ += take;
        return out;
    }

    QByteArray rest() { return bytes(size_ - pos_); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Text from fuzz bytes: after a UTF-16LE byte-order mark the bytes are UTF-16 units as they
// come, lone surrogates included; otherwise UTF-8, where bad sequences become U+FFFD. Seeds
// stay readable and the fuzzer can still reach every UTF-16 unit.
inline QString text_from_bytes(const QByteArray& bytes) {
    if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF &&
        static_cast<std::uint8_t>(bytes[1]) == 0xFE) {
        QString text;
        text.reserve(bytes.size() / 2);
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto low = static_cast<std::uint8_t>(bytes[i]);
            const auto high = static_cast<std::uint8_t>(bytes[i + 1]);
            text.append(QChar(static_cast<char16_t>(low | (high << 8))));
        }
        return text;
    }
    return QString::fromUtf8(bytes);
}

// True when every surrogate of `text` is half of a pair.
inline bool is_well_formed_utf16(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return false;
        }
    }
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
// Nothing when the bytes are not such text.
inline std::optional<QString> decode_utf8_strict(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto at = [&](qsizetype i) { return static_cast<std::uint8_t>(bytes[i]); };
    for (qsizetype i = 0; i < bytes.size();) {
        const std::uint8_t lead = at(i);
        char32_t cp = 0;
        int follow = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            cp = lead & 0x1F;
            follow = 1;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0F;
            follow = 2;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            cp = lead & 0x07;
            follow = 3;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + follow >= bytes.size()) {
            return std::nullopt;
        }
        for (int k = 1; k <= follow; ++k) {
            const std::uint8_t b = at(i + k);
            if ((b & 0xC0) != 0x80) {
                return std::nullopt;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        if (cp >= 0x10000) {
            out.append(QChar(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10))));
            out.append(QChar(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
        i += 1 + follow;
    }
    return out;
}

// The bytes without one leading UTF-8 byte-order mark.
inline QByteArray without_utf8_bom(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

// Runs `work` on a thread with a stack of only kSmallStackBytes, and waits for it. Recursion
// that grows with the nesting of an input overflows a main thread's stack only for inputs far
// larger than the fuzzer makes; on a small stack a few hundred bytes of brackets suffice. A
// bounded depth, as a real document has, needs a fraction of it even with instrumented
// frames. One thread serves every call: a thread per input would slow the fuzzer down.
constexpr std::size_t kSmallStackBytes = 64 * 1024;

inline void run_on_small_stack(const std::function<void()>& work) {
    struct Worker {
        std::mutex mutex;
        std::condition_variable changed;
        const std::function<void()>* job = nullptr;
        bool done = false;

        static void* loop(void* arg) {
            auto* self = static_cast<Worker*>(arg);
            for (;;) {
                std::unique_lock lock(self->mutex);
                self->changed.wait(lock, [&] { return self->job != nullptr; });
                const std::function<void()>* job = self->job;
                lock.unlock();
                (*job)();
                lock.lock();
                self->job = nullptr;
                self->done = true;
                self->changed.notify_all();
            }
        }
    };
    // Never destroyed: the thread waits for work until the process ends.
    static Worker* const worker = [] {
        auto* w = new Worker;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_t thread;
        if (pthread_attr_setstacksize(&attr, kSmallStackBytes) != 0 ||
            pthread_create(&thread, &attr, &Worker::loop, w) != 0) {
            fail("a thread with a small stack can be started", __FILE__, __LINE__);
        }
        pthread_attr_destroy(&attr);
        pthread_detach(thread);
        return w;
    }();
    std::unique_lock lock(worker->mutex);
    worker->job = &work;
    worker->done = false;
    worker->changed.notify_all();
    worker->changed.wait(lock, [&] { return worker->done; });
}

// A folder for the files the targets write, made once per process: in memory where the
// system offers /dev/shm, so that a file per input costs little. Removed at exit.
inline QString scratch_dir() {
    static const QString pattern = [] {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        return base + QStringLiteral("/kestrune-fuzz-XXXXXX");
    }();
    static const QTemporaryDir dir(pattern);
    if (!dir.isValid()) {
        fail("a scratch folder can be made", __FILE__, __LINE__);
    }
    return dir.path();
}

}  // namespace kestrune_fuzz
