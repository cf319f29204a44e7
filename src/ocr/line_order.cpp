/*
 * Turns loose boxes into text lines, top to bottom, each running left to right. Boxes are first
 * sorted by the height of their middles, so one pass can gather them into lines; each line is then
 * sorted by left edge, so a second pass can join near neighbours.
 */
#include "ocr/layout.h"

#include <algorithm>

namespace kestrune {

std::vector<std::vector<TextBox>> order_in_lines(std::vector<TextBox> boxes) {
    std::sort(boxes.begin(), boxes.end(), [](const TextBox& a, const TextBox& b) {
        return a.rect.center().y() < b.rect.center().y() ||
               (a.rect.center().y() == b.rect.center().y() && a.rect.left() < b.rect.left());
    });
    std::vector<std::vector<TextBox>> lines;
    for (const TextBox& box : boxes) {
        if (!lines.empty()) {
            // Measured against the line's first box, not its latest, so that slightly lower boxes
            // cannot draw the line downwards step by step.
            const QRect& first = lines.back().front().rect;
            const int middle = box.rect.center().y();
            if (middle >= first.top() && middle <= first.bottom()) {
                lines.back().push_back(box);
                continue;
            }
        }
        lines.push_back({box});
    }
    for (auto& line : lines) {
        std::sort(line.begin(), line.end(),
                  [](const TextBox& a, const TextBox& b) { return a.rect.left() < b.rect.left(); });
        // The finder sometimes breaks a line at a punctuation mark, the mark in both parts;
        // boxes that touch are read as one, with the context of the whole line.
        std::vector<TextBox> merged;
        for (const TextBox& box : line) {
            if (!merged.empty()) {
                TextBox& last = merged.back();
                const int gap = box.rect.left() - last.rect.right() - 1;
                // Overlap gives a negative gap and joins too; heights 20 and 30 join at gaps up to
                // 4.
                if (gap < std::min(last.rect.height(), box.rect.height()) / 4) {
                    // The angle, elongation, length and thickness stay those of the leftmost box.
                    last.rect = last.rect.united(box.rect);
                    last.score = std::max(last.score, box.score);
                    continue;
                }
            }
            merged.push_back(box);
        }
        line = std::move(merged);
    }
    return lines;
}

}  // namespace kestrune
