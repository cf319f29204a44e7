#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrune {

// Calls work(i) for every i in [0, count) on at most `threads` threads (the calling thread
// one of them), each taking the next index not yet taken, until work returns false: then
// no index is taken any more, and the ones under way end. A task that throws stops the
// others the same way, and the first exception is thrown again once every thread has ended
// (running out of memory is the usual one). A thread that cannot be started leaves its share
// to the ones that could.
inline void for_each_index(size_t count, unsigned threads,
                           const std::function<bool(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> halt{false};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto worker = [&] {
        try {
            for (size_t i = next++; i < count && !halt; i = next++) {
                if (!work(i))
                    halt = true;
            }
        } catch (...) {
            halt = true;
            const std::lock_guard lock(failure_mutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    const size_t extra = std::min(count, size_t(std::max(threads, 1U))) - (count > 0 ? 1 : 0);
    try {
        helpers.reserve(extra);
        for (size_t t = 0; t < extra; ++t)
            helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one do the work.
    } catch (const std::bad_alloc&) {
    }
    worker();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace kestrune
