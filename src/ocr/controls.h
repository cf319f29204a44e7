#pragma once

#include "ocr/page_layout.h"

#include <optional>
#include <vector>

namespace kestrune {

// What may be a control in front of a label at a row's start: a mark or a letter the reader
// gives for one, its place, and the blank between it and the label.
struct ControlCandidate {
    bool mark = false;
    double x = 0;
    double blank = 0;
    double height = 0;
};

// The control a row may start with: its first box's first character, when the reader gives
// controls as it, placed, with the blank after it.
std::optional<ControlCandidate> control_candidate(const std::vector<const ReadBox*>& row);

// A control stands apart from its label by a blank wider than a character's side bearings (a
// mark) or than a space (a letter). A letter with less is a control too where another row's
// control, told by its own blank, stands at its place with about as wide a blank after it:
// a list of radio buttons.
bool is_control(const ControlCandidate& c, const std::vector<ControlCandidate>& others = {});

}  // namespace kestrune
