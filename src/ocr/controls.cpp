#include "ocr/controls.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// A control stands apart from the label after it by a blank this many line heights wide at
// least: one drawn as a mark, one the reader takes for a letter.
constexpr double kMarkBlank = 0.25;
constexpr double kLetterBlank = 0.4;
// Controls of a list stand this much of the line's height apart across at most, and the blanks
// after them differ by this share at most.
constexpr double kControlColumn = 0.3;
constexpr double kSameBlank = 0.25;

// What the reader makes of a drawn checkbox, radio button or list bullet: marks, and Latin
// letters that text also starts with.
const QString kControlMarks = QStringLiteral("口□○〇◯◎●•·◦▪■◆◇☐☑☒回田");
const QString kControlLetters = QStringLiteral("Oo0<");

}  // namespace

std::optional<ControlCandidate> control_candidate(const std::vector<const ReadBox*>& row) {
    if (row.empty() || row.front()->chars.empty())
        return std::nullopt;
    const ReadBox& first = *row.front();
    const PlacedChar& mark = first.chars.front();
    const bool is_mark = kControlMarks.contains(mark.text);
    if (mark.text.size() != 1 || !(is_mark || kControlLetters.contains(mark.text)) ||
        !first.text.startsWith(mark.text))
        return std::nullopt;
    double blank = 0;
    if (first.chars.size() > 1) {
        for (const auto& [from, to] : first.blanks) {
            const double middle = (from + to) / 2;
            if (middle > mark.x && middle < first.chars[1].x)
                blank = std::max(blank, to - from);
        }
    } else if (row.size() > 1) {
        blank = row[1]->rect.left() - first.rect.right();
    }
    return ControlCandidate{is_mark, mark.x, blank, double(first.rect.height())};
}

bool is_control(const ControlCandidate& c, const std::vector<ControlCandidate>& others) {
    if (c.blank >= (c.mark ? kMarkBlank : kLetterBlank) * c.height)
        return true;
    return c.blank >= kMarkBlank * c.height &&
           std::any_of(others.begin(), others.end(), [&](const ControlCandidate& other) {
               return std::abs(other.x - c.x) < kControlColumn * c.height &&
                      std::abs(other.blank - c.blank) <= kSameBlank * other.blank;
           });
}

}  // namespace kestrune
