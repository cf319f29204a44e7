#pragma once

#include "ocr/line_reader.h"
#include "ocr/page_layout.h"

#include <QRect>

class QImage;

namespace kestrune {

// Where a box was read: the box the layout places it by, what the reader saw of the picture
// around it, and how many picture pixels one pixel of the line as read stands for.
struct BoxSeen {
    QRect box;
    QRect seen;
    double scale = 1;
    // A place the finder passed over that may hold a lone brace: kept only when it does.
    bool unboxed_mark = false;
};

// Whether a box is read as the reader knows lone marks (a mark or two, no wider than three
// times its height) rather than as a line.
bool is_short_box(const QRect& box);

// What the layout gets of one box from the reader's output for it on an RGB picture
// (engine_rgb): its text with spaces and marks from its blanks, its characters and blanks
// placed on the picture. A short box whose reader was unsure of a bracket is a brace where
// the ink has a brace's point; a lone brace or bracket is kept at less confidence than words
// are; raised digits become superscripts. An empty box when the reading is dropped: too
// unsure, or an unboxed place that holds no lone mark.
ReadBox box_from_reading(const QImage& rgb, const BoxSeen& where, ReadLine line);

}  // namespace kestrune
