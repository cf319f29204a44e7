#include "ocr/vertical.h"

#include "ocr/scripts.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Grey levels by which ink differs from the column's ground.
constexpr int kInkContrast = 60;
// A Chinese character's ink spans about this share of its type's size across.
constexpr double kInkOfEm = 0.92;
// Between the characters set side by side, and around the row, this share of the width.
constexpr double kCharacterGap = 0.2;
// Columns whose spans across the page overlap by more than this share of the shorter one stand
// in one band.
constexpr double kSameBand = 0.3;
// Pieces of one column share more than this share of the narrower one's width, and stand
// apart by less than this many widths.
constexpr double kSameColumn = 0.5;
constexpr double kColumnGap = 1.0;

int median_grey_of_edges(const QImage& grey) {
    std::vector<int> edge;
    for (int x = 0; x < grey.width(); ++x) {
        edge.push_back(grey.constScanLine(0)[x]);
        edge.push_back(grey.constScanLine(grey.height() - 1)[x]);
    }
    for (int y = 0; y < grey.height(); ++y) {
        edge.push_back(grey.constScanLine(y)[0]);
        edge.push_back(grey.constScanLine(y)[grey.width() - 1]);
    }
    std::nth_element(edge.begin(), edge.begin() + long(edge.size() / 2), edge.end());
    return edge[edge.size() / 2];
}

}  // namespace

QImage column_as_row(const QImage& rgb, const QRect& box) {
    const QImage crop = rgb.copy(box);
    if (crop.width() < 2 || crop.height() < 2)
        return crop;
    const QImage grey = crop.convertToFormat(QImage::Format_Grayscale8);
    const int ground = median_grey_of_edges(grey);
    const int w = crop.width();
    std::vector<bool> inked(size_t(crop.height()), false);
    int left = w;
    int right = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (std::abs(row[x] - ground) > kInkContrast) {
                inked[size_t(y)] = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    const auto first = std::find(inked.begin(), inked.end(), true);
    if (first == inked.end())
        return crop;
    const int top = int(first - inked.begin());
    const int bottom = int(inked.rend() - std::find(inked.rbegin(), inked.rend(), true));
    // Each character of a column takes one square of the type's size, which its ink nearly
    // fills across: the column's characters are as many as such squares fit its ink, and
    // are parted at the blank rows nearest to where the squares meet (a character's own
    // strokes, as 三's or 吾's, have blanks between them too).
    const double em = std::max(2.0, (right - left + 1) / kInkOfEm);
    const int count = std::max(1, int(std::lround((bottom - top) / em)));
    const double pitch = double(bottom - top) / count;
    std::vector<std::pair<int, int>> characters;
    int from = top;
    for (int k = 1; k <= count; ++k) {
        int cut = k == count ? bottom : int(std::lround(top + k * pitch));
        if (k < count) {
            // The blank row nearest to the meeting, within a third of a square.
            const int reach = int(pitch / 3);
            for (int d = 0; d <= reach; ++d) {
                if (cut - d > from && !inked[size_t(cut - d)]) {
                    cut -= d;
                    break;
                }
                if (cut + d < bottom && !inked[size_t(cut + d)]) {
                    cut += d;
                    break;
                }
            }
        }
        if (cut > from)
            characters.emplace_back(from, cut);
        from = cut;
    }
    if (characters.empty())
        return crop;
    const int gap = std::max(2, int(std::lround(kCharacterGap * w)));
    int tallest = 0;
    int width = gap;
    for (const auto& [from, to] : characters) {
        tallest = std::max(tallest, to - from);
        width += w + gap;
    }
    QImage row(width, tallest + 2 * gap, QImage::Format_RGB888);
    row.fill(QColor(ground, ground, ground));
    {
        QPainter painter(&row);
        int x = gap;
        for (const auto& [from, to] : characters) {
            const int height = to - from;
            painter.drawImage(QPoint(x, gap + (tallest - height) / 2), crop,
                              QRect(0, from, w, height));
            x += w + gap;
        }
    }
    return row;
}

std::vector<TextBox> joined_columns(std::vector<TextBox> pieces) {
    // The finder parts a column where its characters stand apart (kana, a full stop): pieces
    // one below the other, sharing most of their width and apart by less than a character,
    // are one column.
    std::sort(pieces.begin(), pieces.end(),
              [](const TextBox& a, const TextBox& b) { return a.rect.top() < b.rect.top(); });
    std::vector<TextBox> columns;
    for (const TextBox& piece : pieces) {
        bool joined = false;
        for (TextBox& column : columns) {
            const QRect& c = column.rect;
            const QRect& p = piece.rect;
            const int shared = std::min(c.right(), p.right()) - std::max(c.left(), p.left()) + 1;
            const int narrower = std::min(c.width(), p.width());
            if (shared > kSameColumn * narrower && p.top() - c.bottom() < kColumnGap * narrower &&
                p.top() >= c.top()) {
                column.rect = c.united(p);
                joined = true;
                break;
            }
        }
        if (!joined)
            columns.push_back(piece);
    }
    return columns;
}

std::vector<TextBox> columns_in_reading_order(std::vector<TextBox> columns) {
    // Bands of columns, from the top; within each, right to left.
    std::sort(columns.begin(), columns.end(),
              [](const TextBox& a, const TextBox& b) { return a.rect.top() < b.rect.top(); });
    std::vector<std::vector<TextBox>> bands;
    for (const TextBox& column : columns) {
        bool placed = false;
        for (auto& band : bands) {
            const auto overlaps = [&](const TextBox& other) {
                const int shared = std::min(column.rect.bottom(), other.rect.bottom()) -
                                   std::max(column.rect.top(), other.rect.top()) + 1;
                return shared > kSameBand * std::min(column.rect.height(), other.rect.height());
            };
            if (std::any_of(band.begin(), band.end(), overlaps)) {
                band.push_back(column);
                placed = true;
                break;
            }
        }
        if (!placed)
            bands.push_back({column});
    }
    std::vector<TextBox> ordered;
    for (auto& band : bands) {
        std::sort(band.begin(), band.end(), [](const TextBox& a, const TextBox& b) {
            return a.rect.center().x() > b.rect.center().x();
        });
        ordered.insert(ordered.end(), band.begin(), band.end());
    }
    return ordered;
}

QImage page_of_rows(const std::vector<QImage>& rows, std::vector<QRect>* placed) {
    int width = 0;
    int height = 0;
    int tallest = 0;
    for (const QImage& row : rows) {
        width = std::max(width, row.width());
        tallest = std::max(tallest, row.height());
    }
    // Rows apart by half a row, so the layout takes each for a line of its own.
    const int gap = std::max(4, tallest / 2);
    for (const QImage& row : rows)
        height += row.height() + gap;
    QImage page(std::max(1, width + 2 * gap), std::max(1, height + gap), QImage::Format_RGB888);
    page.fill(rows.empty() ? QColor(Qt::white) : QColor(rows.front().pixel(0, 0)));
    QPainter painter(&page);
    int y = gap;
    for (const QImage& row : rows) {
        painter.drawImage(QPoint(gap, y), row);
        if (placed != nullptr)
            placed->push_back(QRect(QPoint(gap, y), row.size()));
        y += row.height() + gap;
    }
    return page;
}

QString with_long_vowel_marks(const QString& text) {
    static const QString bars = QStringLiteral("|｜丨lI1");
    QString out = text;
    for (qsizetype i = 1; i + 1 < out.size(); ++i) {
        if (bars.contains(out[i]) && is_kana(out[i - 1]))
            out[i] = QChar(0x30FC);
    }
    if (out.size() >= 2 && bars.contains(out.back()) && is_kana(out[out.size() - 2]))
        out.back() = QChar(0x30FC);
    return out;
}

}  // namespace kestrune
