#pragma once

// What the parts of the models' engine (pp_ocr.cpp, page_reading.cpp, turns.cpp, writings.cpp)
// share.

#include <QtGlobal>

#include <algorithm>
#include <thread>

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

inline unsigned reading_threads() {
    return std::clamp(std::thread::hardware_concurrency(), 1U, kMaxReadingThreads);
}

inline unsigned finding_threads() {
    return std::min(reading_threads(), kMaxFindingThreads);
}

}  // namespace kestrune::pp_ocr
