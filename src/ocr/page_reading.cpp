// The models' engine reading the lines found on a page.

#include "ocr/pp_ocr.h"

#include "ocr/box_reading.h"
#include "ocr/layout.h"
#include "ocr/line_reader.h"
#include "ocr/lone_marks.h"
#include "ocr/onnx_runtime.h"
#include "ocr/orientation.h"
#include "ocr/parallel.h"
#include "ocr/pp_ocr_shared.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kestrune {

using namespace pp_ocr;

ReadBox PpOcr::read_apart(const QImage& rgb, const TextBox& box, OnnxModel* direction,
                          double narrowing, ReadLine* line, QString* error) {
    QImage level = straightened_line(rgb, box);
    if (direction != nullptr && std::abs(box.angle) > 45.0) {
        const std::optional<bool> down =
            upside_down(*direction, level, {TextBox{level.rect(), 1.0F}}, error);
        if (!down)
            return {};
        if (*down)
            level = turned(level, 180);
    }
    const QRect whole = level.rect();
    if (!read_line(*m_recognition, m_dictionary, level, whole, line, error, narrowing))
        return {};
    const double scale = double(whole.width()) / reading_width(whole.size(), narrowing);
    ReadLine kept = *line;
    ReadBox read = box_from_reading(level, BoxSeen{whole, whole, scale, false}, std::move(kept));
    // Laid out by its place on the page; its characters' places are the straightened line's.
    read.rect = box.rect;
    read.chars.clear();
    read.blanks.clear();
    return read;
}

bool PpOcr::read_page(const QImage& rgb, std::vector<TextBox> boxes, OcrControl& control,
                      const QElapsedTimer& elapsed, PageReading* page, QString* error) {
    std::vector<ReadBox>* read = &page->level;
    // A line that runs apart is no part of the rows: its upright box, tall across several of
    // them, would join them into one.
    std::vector<TextBox> apart_boxes;
    {
        const std::vector<bool> apart = running_apart(boxes);
        std::vector<TextBox> level;
        for (size_t i = 0; i < boxes.size(); ++i)
            (apart[i] ? apart_boxes : level).push_back(boxes[i]);
        boxes = std::move(level);
    }
    const auto lines =
        joined_over_marks(rgb, order_in_lines(grown_to_line_height(std::move(boxes), rgb.rect())));
    std::vector<const TextBox*> all;
    std::vector<TextBox> line_boxes;
    for (const auto& line : lines) {
        for (const TextBox& box : line) {
            all.push_back(&box);
            line_boxes.push_back(box);
        }
    }
    const size_t first_apart = all.size();
    for (const TextBox& box : apart_boxes) {
        all.push_back(&box);
        line_boxes.push_back(box);
    }
    const auto is_apart = [&](size_t i) {
        return i >= first_apart && i < first_apart + apart_boxes.size();
    };
    // Places the finder passed over that may hold a lone brace: kept only when they do.
    const size_t first_mark = all.size();
    std::vector<TextBox> marks;
    for (const QRect& rect : unboxed_marks(rgb, line_boxes))
        marks.push_back({rect, 0});
    for (const TextBox& mark : marks)
        all.push_back(&mark);
    // The boxes are read on as many threads as the machine has cores, each taking the next
    // box not yet taken; the session serves runs from several threads at once.
    qint64 width = 0;
    for (const TextBox* box : all)
        width += reading_width(box->rect.size());
    const double narrowing = width > kCrowdedReadingFrom ? kCrowdedNarrowing
                             : width > kDenseReadingFrom ? kDenseNarrowing
                                                         : 1.0;
    // A line on its side among level ones stands either way up: the direction model, loaded
    // here, since the reading threads share it, says which.
    OnnxModel* direction = nullptr;
    if (std::any_of(apart_boxes.begin(), apart_boxes.end(),
                    [](const TextBox& box) { return std::abs(box.angle) > 45.0; }))
        direction = direction_model();
    read->assign(all.size(), ReadBox());
    std::vector<std::pair<double, int>> confidences(all.size(), {0.0, 0});
    std::atomic<size_t> done{0};
    std::mutex failure_mutex;
    QString failure;
    for_each_index(all.size(), reading_threads(), [&](size_t i) {
        if (control.cancelled.load() ||
            (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms))
            return false;
        ReadLine line;
        QString why;
        if (is_apart(i)) {
            (*read)[i] = read_apart(rgb, *all[i], direction, narrowing, &line, &why);
            if (!why.isEmpty()) {
                const std::lock_guard lock(failure_mutex);
                failure = why;
                return false;
            }
            confidences[i] = {line.confidence, int(line.chars.size())};
            control.progress.store(int(++done * 100 / all.size()));
            return true;
        }
        // Read with the ground beside the box and the whole height of its characters (a box
        // of a mark or two has room on either side already, and is read as the reader knows
        // lone marks); laid out by the box.
        const QRect& rect = all[i]->rect;
        const QRect seen =
            is_short_box(rect)
                ? rect
                : with_ground_beside(rgb, with_ink_above_below(rgb, rect, kInkAboveBelow),
                                     kGroundBeside);
        if (!read_line(*m_recognition, m_dictionary, rgb, seen, &line, &why, narrowing)) {
            const std::lock_guard lock(failure_mutex);
            failure = why;
            return false;
        }
        // The characters' places, from the line as the reader saw it to the picture.
        const double scale = double(seen.width()) / reading_width(seen.size(), narrowing);
        confidences[i] = {line.confidence, int(line.chars.size())};
        (*read)[i] =
            box_from_reading(rgb, BoxSeen{rect, seen, scale, i >= first_mark}, std::move(line));
        control.progress.store(int(++done * 100 / all.size()));
        return true;
    });
    if (!failure.isEmpty() || control.cancelled.load() ||
        (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms)) {
        *error = failure;
        return false;
    }
    double sum = 0;
    int chars = 0;
    for (const auto& [score, count] : confidences) {
        sum += score * count;
        chars += count;
    }
    page->confidence = chars > 0 ? sum / chars : 0.0;
    // Lines that ran apart (a stamp, a label on its side) stand each on its own after the
    // page's text, from the top: within the rows and columns of the level lines their place
    // is anyone's guess, and a label joined to a row's end would spoil the row.
    page->apart.clear();
    page->level_confidence.clear();
    std::vector<std::pair<QPoint, ReadBox>> apart;
    std::vector<ReadBox> level;
    for (size_t i = 0; i < read->size(); ++i) {
        if (is_apart(i))
            apart.emplace_back(all[i]->rect.center(), std::move((*read)[i]));
        else {
            level.push_back(std::move((*read)[i]));
            page->level_confidence.push_back(confidences[i].first);
        }
    }
    *read = std::move(level);
    std::stable_sort(apart.begin(), apart.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.y(), a.first.x()) < std::pair(b.first.y(), b.first.x());
    });
    for (auto& [middle, box] : apart)
        page->apart.push_back(std::move(box));
    return true;
}

}  // namespace kestrune
