#pragma once

// What the parts of the models' engine (pp_ocr.cpp, page_reading.cpp, turns.cpp, writings.cpp)
// share.

#include <QThread>
#include <QtGlobal>

#include <algorithm>

namespace kestrune::pp_ocr {

// A line is read with the ground beside its box, up to this share of its height on either side.
inline constexpr double kGroundBeside = 0.2;
// A line's box is grown over its characters' ink above and below by up to this share of its
// height.
inline constexpr double kInkAboveBelow = 0.3;
// Above this many pixels of line width at the reader's height in one picture (some 40 lines
// across a window), the lines are read narrowed by kDenseNarrowing: a whole screen would
// otherwise take minutes on an ordinary machine. A selection of a few lines is read at full
// width, where the dots of an ellipsis stay apart.
inline constexpr qint64 kDenseReadingFrom = 64000;
inline constexpr double kDenseNarrowing = 0.75;
// Above this (some 700 lines across windows: a whole 4K screen), narrower still, so that such a
// screen is read within the limit of 30 s on a machine of two cores, for about one word in a
// thousand more read wrong.
inline constexpr qint64 kCrowdedReadingFrom = 600000;
inline constexpr double kCrowdedNarrowing = 0.7;
// Reading threads at most: beyond this the memory of the runs in flight grows faster than
// the time falls.
inline constexpr unsigned kMaxReadingThreads = 8;

// Parts of a large picture seen at once, at most: each run of the finder holds a few hundred
// megabytes while it works.
inline constexpr unsigned kMaxFindingThreads = 2;

// Threads of one run of the finder at most: a large picture's or a photo's finding is most of
// its time, and it runs before the reader, alone (two parts of a picture at once on machines
// of more cores than that share them).
inline constexpr unsigned kMaxFinderRunThreads = 4;

// The cores the program may use: the machine's, or fewer where its processor affinity (a
// container's, `taskset`'s) says so.
inline unsigned usable_cores() {
    return unsigned(std::max(1, QThread::idealThreadCount()));
}

inline unsigned reading_threads() {
    return std::clamp(usable_cores(), 1U, kMaxReadingThreads);
}

inline unsigned finder_run_threads() {
    return std::clamp(usable_cores(), 1U, kMaxFinderRunThreads);
}

inline unsigned finding_threads() {
    return std::min(reading_threads(), kMaxFindingThreads);
}

}  // namespace kestrune::pp_ocr
