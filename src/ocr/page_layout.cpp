#include "ocr/page_layout.h"

#include "ocr/controls.h"
#include "ocr/fixed_width.h"
#include "ocr/layout.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrune {

namespace {

using Boxes = std::vector<const ReadBox*>;

// A blank band at least this many line heights wide parts columns; word spaces are about a
// quarter of one, and the finder keeps a line's words in one box.
constexpr double kGutter = 0.8;
// In a fixed-width block columns stand further apart: aligned comments and a listing's
// fields are spacing, not columns.
constexpr double kFixedGutter = 3.0;
// Rows a table needs at least, and how many line heights wide its middle cell is at most.
constexpr int kTableRows = 3;
constexpr double kCellWidth = 7.0;
// Cells of a table stand this many line heights apart at least.
constexpr double kCellGap = 0.5;
// A label of a form is this many line heights wide at most.
constexpr double kLabelWidth = 5.0;
// An article's column is this many line heights wide at least, and most of its lines fill it.
constexpr double kArticleWidth = 10.0;
constexpr double kFilledLine = 0.7;
// Lines of one block (a paragraph, a bubble under its sender's name) stand closer than this many
// line heights; blocks on either side of a blank band that overlap by no more than this share of
// one stand at different heights (a chat).
constexpr double kBlockBlank = 1.0;
constexpr double kBlocksTouch = 0.25;

// The median of the boxes' heights or widths; 0 for no boxes.
int median_side(const Boxes& boxes, int (QRect::*side)() const) {
    std::vector<int> sides;
    for (const ReadBox* box : boxes)
        sides.push_back((box->rect.*side)());
    if (sides.empty())
        return 0;
    std::nth_element(sides.begin(), sides.begin() + sides.size() / 2, sides.end());
    return sides[sides.size() / 2];
}

int median_height(const Boxes& boxes) {
    return std::max(1, median_side(boxes, &QRect::height));
}

// The blank bands [from, to) at least `min_width` wide that no box of `boxes` covers, between
// the leftmost and the rightmost.
std::vector<std::pair<int, int>> blank_columns(const Boxes& boxes, int min_width) {
    std::vector<std::pair<int, int>> spans;
    for (const ReadBox* box : boxes)
        spans.emplace_back(box->rect.left(), box->rect.right() + 1);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> gaps;
    int reach = spans.empty() ? 0 : spans.front().second;
    for (const auto& [from, to] : spans) {
        if (from - reach >= min_width)
            gaps.emplace_back(reach, from);
        reach = std::max(reach, to);
    }
    return gaps;
}

// Boxes in rows, top to bottom: a box whose middle lies within half the row's height of
// the middle of the row's first box (the cells of a table stand on one baseline; the lines of
// two windows side by side drift apart).
std::vector<Boxes> rows_of(Boxes boxes) {
    std::sort(boxes.begin(), boxes.end(), [](const ReadBox* a, const ReadBox* b) {
        return a->rect.center().y() < b->rect.center().y();
    });
    std::vector<Boxes> rows;
    for (const ReadBox* box : boxes) {
        if (!rows.empty()) {
            const QRect& first = rows.back().front()->rect;
            const int apart = std::abs(box->rect.center().y() - first.center().y());
            if (apart * 2 <= std::min(first.height(), box->rect.height())) {
                rows.back().push_back(box);
                continue;
            }
        }
        rows.push_back({box});
    }
    for (Boxes& row : rows) {
        std::sort(row.begin(), row.end(), [](const ReadBox* a, const ReadBox* b) {
            return a->rect.left() < b->rect.left();
        });
    }
    return rows;
}

QString joined(const Boxes& row, const std::vector<ControlCandidate>& controls = {}) {
    std::vector<ReadPart> parts;
    for (const ReadBox* box : row)
        parts.push_back({box->rect, box->text});
    // The part of a row's text that is text.
    if (const auto control = control_candidate(row); control && is_control(*control, controls))
        parts.front().text = parts.front().text.mid(1).trimmed();
    return join_parts(parts);
}

class Arranger {
  public:
    explicit Arranger(const Boxes& all) : m_height(median_height(all)) {}

    void arrange(const Boxes& boxes) {
        if (boxes.empty())
            return;
        const double pitch = fixed_pitch(boxes);
        const double gutter = pitch > 0 ? kFixedGutter : kGutter;
        const auto gaps = blank_columns(boxes, int(std::lround(gutter * m_height)));
        if (!gaps.empty()) {
            const std::vector<Boxes> columns = split(boxes, gaps);
            const std::vector<Boxes> rows = rows_of(boxes);
            switch (kind_of(columns, rows, pitch > 0)) {
                case Parted::Table:
                    // Once the rows are known to be a table's, a label and its value stand
                    // apart in cells of their own by less than a gutter.
                    table(split(boxes, blank_columns(boxes, int(std::lround(kCellGap * m_height)))),
                          rows);
                    return;
                case Parted::Columns:
                    for (const Boxes& column : columns)
                        arrange(column);
                    return;
                case Parted::Conversation:
                    for (const Block& block : blocks_of(columns))
                        arrange(block.boxes);
                    return;
                case Parted::Lines:
                    break;
            }
        } else if (const std::vector<Boxes> groups = groups_of(rows_of(boxes), gutter);
                   groups.size() > 1) {
            for (const Boxes& group : groups)
                arrange(group);
            return;
        }
        if (pitch > 0) {
            fixed_width(boxes, pitch);
            return;
        }
        const std::vector<Boxes> rows = rows_of(boxes);
        // The controls told by their blanks alone show where a list's others stand.
        std::vector<ControlCandidate> controls;
        for (const Boxes& row : rows) {
            if (const auto control = control_candidate(row); control && is_control(*control))
                controls.push_back(*control);
        }
        for (const Boxes& row : rows)
            add(joined(row, controls));
    }

    QString text() const { return m_text; }

  private:
    void add(const QString& line) {
        if (!line.isEmpty())
            m_text += line + QLatin1Char('\n');
    }

    bool has_gap(const Boxes& boxes, double gutter) const {
        return !blank_columns(boxes, int(std::lround(gutter * m_height))).empty();
    }

    // Consecutive rows that share their blank bands, or share having none: a heading across
    // an article is one group, its columns below it another.
    std::vector<Boxes> groups_of(const std::vector<Boxes>& rows, double gutter) const {
        std::vector<Boxes> groups;
        for (const Boxes& row : rows) {
            if (!groups.empty()) {
                Boxes with = groups.back();
                with.insert(with.end(), row.begin(), row.end());
                const bool before = has_gap(groups.back(), gutter);
                if (before == has_gap(with, gutter) && (before || !has_gap(row, gutter))) {
                    groups.back() = std::move(with);
                    continue;
                }
            }
            groups.push_back(row);
        }
        return groups;
    }

    static std::vector<Boxes> split(const Boxes& boxes,
                                    const std::vector<std::pair<int, int>>& gaps) {
        std::vector<Boxes> columns(gaps.size() + 1);
        for (const ReadBox* box : boxes) {
            size_t column = 0;
            while (column < gaps.size() && box->rect.left() >= gaps[column].second)
                ++column;
            columns[column].push_back(box);
        }
        return columns;
    }

    enum class Parted { Table, Columns, Conversation, Lines };

    // Lines of one column that follow each other closely, with the place they take up and down.
    struct Block {
        Boxes boxes;
        int top = 0;
        int bottom = 0;
        size_t column = 0;
    };

    // Every column's blocks, top to bottom.
    std::vector<Block> blocks_of(const std::vector<Boxes>& columns) const {
        std::vector<Block> blocks;
        for (size_t c = 0; c < columns.size(); ++c) {
            bool first = true;
            for (const Boxes& row : rows_of(columns[c])) {
                int top = row.front()->rect.top();
                int bottom = row.front()->rect.bottom();
                for (const ReadBox* box : row) {
                    top = std::min(top, box->rect.top());
                    bottom = std::max(bottom, box->rect.bottom());
                }
                if (!first && top - blocks.back().bottom <= kBlockBlank * m_height) {
                    Block& block = blocks.back();
                    block.boxes.insert(block.boxes.end(), row.begin(), row.end());
                    block.bottom = std::max(block.bottom, bottom);
                } else {
                    blocks.push_back({row, top, bottom, c});
                }
                first = false;
            }
        }
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const Block& a, const Block& b) { return a.top < b.top; });
        return blocks;
    }

    // Blocks on either side of the bands that never stand beside each other: bubbles, cards or
    // notes at different heights, read top to bottom as the eye reads a chat. Windows side by
    // side and an article's columns stand beside each other over their height.
    bool conversation(const std::vector<Boxes>& columns) const {
        const std::vector<Block> blocks = blocks_of(columns);
        const double touch = kBlocksTouch * m_height;
        for (size_t i = 0; i < blocks.size(); ++i) {
            for (size_t j = i + 1; j < blocks.size() && blocks[j].top <= blocks[i].bottom; ++j) {
                if (blocks[j].column != blocks[i].column &&
                    std::min(blocks[i].bottom, blocks[j].bottom) - blocks[j].top > touch)
                    return false;
            }
        }
        return true;
    }

    // What a blank band through a block parts: short cells side by side in most rows are a
    // table, or, in fewer rows, the far parts of lines (a menu's items and their shortcuts);
    // blocks at different heights on either side are a conversation, read top to bottom;
    // anything else is columns, read one after the other, when each has lines of its own.
    Parted kind_of(const std::vector<Boxes>& columns, const std::vector<Boxes>& rows,
                   bool fixed_width) const {
        const auto column_of = [&](const ReadBox* box) {
            return std::find_if(columns.begin(), columns.end(),
                                [&](const Boxes& column) {
                                    return std::find(column.begin(), column.end(), box) !=
                                           column.end();
                                }) -
                   columns.begin();
        };
        int aligned_rows = 0;
        std::vector<const ReadBox*> aligned;
        for (const Boxes& row : rows) {
            std::vector<std::ptrdiff_t> seen;
            for (const ReadBox* box : row)
                seen.push_back(column_of(box));
            std::sort(seen.begin(), seen.end());
            if (std::unique(seen.begin(), seen.end()) - seen.begin() >= 2) {
                ++aligned_rows;
                aligned.insert(aligned.end(), row.begin(), row.end());
            }
        }
        if (short_cells(columns) && !articles(columns)) {
            if (!fixed_width && aligned_rows >= kTableRows &&
                aligned_rows * 5 >= int(rows.size()) * 3)
                return Parted::Table;
            // Beside the fullest column, the others' boxes stand on its lines.
            const auto fullest = std::max_element(
                columns.begin(), columns.end(),
                [](const Boxes& a, const Boxes& b) { return a.size() < b.size(); });
            size_t others = 0;
            size_t on_lines = 0;
            for (auto column = columns.begin(); column != columns.end(); ++column) {
                if (column == fullest)
                    continue;
                for (const ReadBox* box : *column) {
                    ++others;
                    on_lines += std::find(aligned.begin(), aligned.end(), box) != aligned.end();
                }
            }
            if (on_lines * 5 >= others * 4)
                return Parted::Lines;
        }
        // Labels with their values on the same rows, however long the values: read row by row.
        if (!fixed_width && aligned_rows * 5 >= int(rows.size()) * 3 && labels(columns) &&
            !articles(columns))
            return aligned_rows >= kTableRows ? Parted::Table : Parted::Lines;
        const bool each_has_lines = std::all_of(
            columns.begin(), columns.end(), [](const Boxes& c) { return rows_of(c).size() >= 2; });
        if (conversation(columns))
            return Parted::Conversation;
        return each_has_lines ? Parted::Columns : Parted::Lines;
    }

    // A table's cells are names and figures, a few line heights wide; lines of prose side by
    // side are columns.
    bool short_cells(const std::vector<Boxes>& columns) const {
        Boxes all;
        for (const Boxes& column : columns)
            all.insert(all.end(), column.begin(), column.end());
        return median_side(all, &QRect::width) <= kCellWidth * m_height;
    }

    // A column of labels: a word or two in each row (文件类型：, Subject:), beside their values.
    bool labels(const std::vector<Boxes>& columns) const {
        return std::any_of(columns.begin(), columns.end(), [&](const Boxes& column) {
            return column.size() >= 2 &&
                   median_side(column, &QRect::width) <= kLabelWidth * m_height;
        });
    }

    // Every column an article's: wide, and filled by most of its lines.
    bool articles(const std::vector<Boxes>& columns) const {
        return std::all_of(columns.begin(), columns.end(), [&](const Boxes& column) {
            int left = column.front()->rect.left();
            int right = column.front()->rect.right();
            for (const ReadBox* box : column) {
                left = std::min(left, box->rect.left());
                right = std::max(right, box->rect.right());
            }
            const int width = right - left + 1;
            if (width < kArticleWidth * m_height)
                return false;
            int full = 0;
            for (const ReadBox* box : column)
                full += box->rect.width() >= kFilledLine * width;
            return full * 2 >= int(column.size());
        });
    }

    void table(const std::vector<Boxes>& columns, const std::vector<Boxes>& rows) {
        for (const Boxes& row : rows) {
            QStringList cells;
            for (const Boxes& column : columns) {
                Boxes cell;
                for (const ReadBox* box : row) {
                    if (std::find(column.begin(), column.end(), box) != column.end())
                        cell.push_back(box);
                }
                cells << joined(cell);
            }
            while (!cells.isEmpty() && cells.back().isEmpty())
                cells.removeLast();
            add(cells.join(QLatin1Char('\t')));
        }
    }

    void fixed_width(const Boxes& boxes, double pitch) {
        // Its blank lines are kept: empty lines between rows.
        for (const QString& line : fixed_width_block(rows_of(boxes), pitch)) {
            if (line.isEmpty())
                m_text += QLatin1Char('\n');
            else
                add(line);
        }
    }

    int m_height;
    QString m_text;
};

}  // namespace

QString arrange_text(const std::vector<ReadBox>& boxes) {
    Boxes all;
    for (const ReadBox& box : boxes) {
        if (!box.text.isEmpty())
            all.push_back(&box);
    }
    Arranger arranger(all);
    arranger.arrange(all);
    return arranger.text();
}

}  // namespace kestrune
