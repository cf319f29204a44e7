#pragma once

// Small helpers shared by the benchmark programs: when the process started, how much memory
// it holds and how much CPU it has used. Linux only (they read /proc and use getrusage).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The value after `name` on the command line, or nothing.
inline const char* arg_value(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

inline std::int64_t clock_us(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A moment before main() ran, on a named clock, so the time spent loading shared libraries
// and running static constructors counts as start-up.
struct StartReference {
    clockid_t clock = CLOCK_BOOTTIME;
    std::int64_t at_us = 0;
    const char* source = "proc-stat";

    double elapsed_ms() const { return static_cast<double>(clock_us(clock) - at_us) / 1000.0; }
};

// The launcher's wall-clock time in microseconds, taken just before it executed us
// (KESTRUNE_BENCH_LAUNCH_US, e.g. bash's ${EPOCHREALTIME/./}), when given; otherwise the
// kernel's record of the process start, which has only clock-tick (usually 10 ms) resolution.
inline StartReference process_start() {
    StartReference ref;
    if (const char* launch = std::getenv("KESTRUNE_BENCH_LAUNCH_US"); launch && *launch) {
        char* end = nullptr;
        const long long us = std::strtoll(launch, &end, 10);
        if (end && *end == '\0' && us > 0) {
            ref.clock = CLOCK_REALTIME;
            ref.at_us = us;
            ref.source = "launcher";
            return ref;
        }
    }
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The command name (field 2) may hold spaces; count fields after its closing bracket.
    const auto close = line.rfind(')');
    std::istringstream rest(close == std::string::npos ? std::string() : line.substr(close + 2));
    std::string field;
    // Fields 3..21 come before starttime (field 22).
    for (int i = 3; i <= 21 && rest >> field; ++i) {
    }
    unsigned long long ticks = 0;
    rest >> ticks;
    const long hz = sysconf(_SC_CLK_TCK);
    ref.at_us = static_cast<std::int64_t>(ticks * 1000000ULL / static_cast<unsigned long long>(hz));
    return ref;
}

// A "Name:   123 kB" line of /proc/self/status, in KiB, or -1.
inline long status_kib(const char* name) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(name) + ':';
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
        }
    }
    return -1;
}

// Resets the process's peak resident memory (VmHWM) to what it holds now.
inline void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// VmRSS of this process in KiB, or -1.
inline long resident_kib() {
    return status_kib("VmRSS");
}

// User plus system CPU time of this process, all threads, in microseconds.
inline std::int64_t cpu_us() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& tv) {
        return static_cast<std::int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

}  // namespace kestrune::bench
