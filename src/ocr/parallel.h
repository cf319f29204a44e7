#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace kestrune {

// Calls work(i) for every i in [0, count) on at most `threads` threads (the calling thread
// one of them), each taking the next index not yet taken, until work returns false: then
// no index is taken any more, and the ones under way end.
inline void for_each_index(size_t count, unsigned threads,
                           const std::function<bool(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> halt{false};
    const auto worker = [&] {
        for (size_t i = next++; i < count && !halt; i = next++) {
            if (!work(i))
                halt = true;
        }
    };
    std::vector<std::thread> helpers;
    const size_t extra = std::min(count, size_t(std::max(threads, 1U))) - (count > 0 ? 1 : 0);
    for (size_t t = 0; t < extra; ++t)
        helpers.emplace_back(worker);
    worker();
    for (std::thread& helper : helpers)
        helper.join();
}

}  // namespace kestrune
