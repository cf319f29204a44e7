#include "ocr/fixed_width.h"

#include "ocr/layout.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// The narrow blanks between the characters of a fixed-width font stand this close to whole
// multiples of its width, most of them; those of a proportional font do not. A blank as wide
// as this share of the line's height is a space, not the border between two characters.
constexpr double kPitchTolerance = 0.15;
constexpr double kFixedShare = 0.75;
constexpr double kNarrowBlank = 0.3;
constexpr int kPitchPairs = 8;
// An underscore this close to half a cell off the line's cells is two.
constexpr double kHalfCell = 0.25;
constexpr double kDoubledApart = 1.25;
// The width is looked for within this many hundredths of the steps' median either side.
constexpr int kPitchSearch = 20;

// Full-width marks the reader gives in Latin text, and their ASCII forms.
const QString kFullMarks = QStringLiteral("，：；（）！？“”‘’");
const QString kAsciiMarks = QStringLiteral(",:;()!?\"\"''");

// A hash or address (seven hex digits and more, two of them figures at least) that the
// reader gave an l or o in: a fixed-width font's 1 and 0.
QString hex_mended(QString line) {
    static const QRegularExpression token(QStringLiteral("\\b[0-9a-fA-FlLoO]{7,}\\b"));
    qsizetype from = 0;
    QRegularExpressionMatch match;
    while ((match = token.match(line, from)).hasMatch()) {
        QString word = match.captured();
        from = match.capturedEnd();
        if (word.count(QRegularExpression(QStringLiteral("[0-9]"))) < 2 ||
            !word.contains(QRegularExpression(QStringLiteral("[lLoO]"))))
            continue;
        word.replace(QRegularExpression(QStringLiteral("[lL]")), QStringLiteral("1"));
        word.replace(QRegularExpression(QStringLiteral("[oO]")), QStringLiteral("0"));
        line.replace(match.capturedStart(), word.size(), word);
    }
    return line;
}

// Code is written with ASCII marks: full-width ones the reader gives become ASCII unless a
// Han character stands beside them (a comment in Chinese); curly quotes always do.
void in_code_context(std::vector<PlacedChar>& chars) {
    for (size_t i = 0; i < chars.size(); ++i) {
        // A fixed-width font's zero is slashed or dotted; the reader gives a dotted one as a
        // circled figure.
        if (QStringLiteral("øØθ①⓪").contains(chars[i].text) && chars[i].text.size() == 1)
            chars[i].text = QStringLiteral("0");
        const qsizetype mark = kFullMarks.indexOf(chars[i].text);
        if (chars[i].text.size() != 1 || mark < 0)
            continue;
        const bool quote = mark >= kFullMarks.indexOf(QStringLiteral("“"));
        const auto han = [&](size_t j) {
            return j < chars.size() && is_wide_char(chars[j].text) &&
                   kFullMarks.indexOf(chars[j].text) < 0;
        };
        if (quote || (!han(i - 1) && !han(i + 1)))
            chars[i].text = kAsciiMarks.at(mark);
    }
}

// Two underscores side by side are one unbroken line, which the reader gives as one: one
// that stands half a cell off the cells of the line's other characters is two (`__name__`).
void doubled_underscores(std::vector<PlacedChar>& chars, double left, double pitch) {
    const auto offset = [&](const PlacedChar& c) {
        const double cells = (c.x - left) / pitch - 0.5;
        return cells - std::floor(cells);
    };
    std::vector<double> offsets;
    for (const PlacedChar& c : chars) {
        if (c.text != QLatin1String("_") && !is_wide_char(c.text))
            offsets.push_back(offset(c));
    }
    if (offsets.empty())
        return;
    std::nth_element(offsets.begin(), offsets.begin() + std::ptrdiff_t(offsets.size() / 2),
                     offsets.end());
    const double phase = offsets[offsets.size() / 2];
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].text != QLatin1String("_"))
            continue;
        double off = offset(chars[i]) - phase;
        off -= std::floor(off);
        // Two cells of underscores stand a cell and a half from the characters beside them; one
        // the reader placed off its cell stands half a cell from one of them.
        const bool room =
            (i == 0 || chars[i].x - chars[i - 1].x >= kDoubledApart * pitch) &&
            (i + 1 == chars.size() || chars[i + 1].x - chars[i].x >= kDoubledApart * pitch);
        if (room && std::abs(off - 0.5) < kHalfCell) {
            const double x = chars[i].x;
            chars[i].x = x - pitch / 2;
            chars.insert(chars.begin() + std::ptrdiff_t(i) + 1,
                         PlacedChar{QStringLiteral("_"), x + pitch / 2});
            ++i;
        }
    }
}

}  // namespace

double fixed_pitch(const std::vector<const ReadBox*>& boxes) {
    // Between two characters side by side lies a narrow blank; in a fixed-width font it lies
    // on the border of their cells, so the narrow blanks of a line stand whole numbers of cells
    // apart, also across the wide blanks of spaces.
    // Only steps over Latin letters count: Han characters and figures are set in cells of one
    // width by proportional fonts too.
    const auto letters_between = [](const ReadBox& box, double from, double to) {
        int letters = 0;
        for (const PlacedChar& c : box.chars) {
            if (c.x <= from || c.x >= to)
                continue;
            if (c.text.size() != 1 || c.text.at(0).unicode() >= 0x80 || !c.text.at(0).isLetter())
                return false;
            ++letters;
        }
        return letters > 0;
    };
    std::vector<double> steps;
    for (const ReadBox* box : boxes) {
        const double narrow = kNarrowBlank * box->rect.height();
        double previous = -1;
        for (const auto& [from, to] : box->blanks) {
            if (to - from >= narrow)
                continue;
            const double middle = (from + to) / 2;
            if (previous >= 0 && letters_between(*box, previous, middle))
                steps.push_back(middle - previous);
            previous = middle;
        }
    }
    if (int(steps.size()) < kPitchPairs)
        return 0;
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    if (median <= 0)
        return 0;
    const auto cells_in = [](double step, double width) {
        const double whole = std::round(step / width);
        return whole >= 1 && std::abs(step / width - whole) <= kPitchTolerance ? whole : 0.0;
    };
    // The width that most steps are whole multiples of, near their median: a step over a
    // narrow letter (i, r), whose blanks lie off its cell's border, pulls the median aside.
    double width = median;
    int most = -1;
    for (int i = -kPitchSearch; i <= kPitchSearch; ++i) {
        const double candidate = median * (1.0 + 0.01 * i);
        const auto fit = std::count_if(steps.begin(), steps.end(),
                                       [&](double step) { return cells_in(step, candidate) > 0; });
        if (int(fit) > most) {
            most = int(fit);
            width = candidate;
        }
    }
    int even = 0;
    double sum = 0;
    double cells = 0;
    for (const double step : steps) {
        if (const double whole = cells_in(step, width); whole > 0) {
            ++even;
            sum += step;
            cells += whole;
        }
    }
    if (even < kFixedShare * double(steps.size()))
        return 0;
    return sum / cells;
}

// The reader places characters only to about a third of a character's width: a line's
// indentation is counted from the block's leftmost line start, and each blank from the
// character before it, so that no error adds up along a line.
QStringList fixed_width_lines(std::vector<FixedRow> rows, double pitch) {
    const auto start_of = [pitch](const PlacedChar& c) {
        return c.x - (is_wide_char(c.text) ? pitch : pitch / 2);
    };
    std::vector<FixedRow> lines;
    double left = 1e18;
    for (FixedRow& row : rows) {
        if (row.chars.empty())
            continue;
        in_code_context(row.chars);
        left = std::min(left, start_of(row.chars.front()));
        lines.push_back(std::move(row));
    }
    QStringList text;
    for (FixedRow& row : lines) {
        std::vector<PlacedChar>& chars = row.chars;
        doubled_underscores(chars, left, pitch);
        // A cell whose middle half no blank reaches into holds ink.
        const auto inked = [&](double middle) {
            if (row.blanks.empty())
                return false;
            return std::none_of(row.blanks.begin(), row.blanks.end(), [&](const auto& blank) {
                return blank.second > middle - pitch / 4 && blank.first < middle + pitch / 4;
            });
        };
        QString line(int(std::lround((start_of(chars.front()) - left) / pitch)), QLatin1Char(' '));
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i > 0) {
                const double from =
                    chars[i - 1].x + (is_wide_char(chars[i - 1].text) ? pitch / 2 : 0);
                const double to = chars[i].x - (is_wide_char(chars[i].text) ? pitch / 2 : 0);
                const int blanks = int(std::lround((to - from) / pitch)) - 1;
                const double step = (to - from) / (blanks + 1);
                for (int cell = 1; cell <= blanks; ++cell)
                    line += inked(from + cell * step) ? QLatin1Char('_') : QLatin1Char(' ');
            }
            line += chars[i].text;
        }
        text << hex_mended(line);
    }
    return text;
}

QStringList fixed_width_block(const std::vector<std::vector<const ReadBox*>>& rows, double pitch) {
    std::vector<FixedRow> fixed_rows;
    std::vector<int> middles;
    for (const std::vector<const ReadBox*>& row : rows) {
        FixedRow fixed;
        for (const ReadBox* box : row) {
            fixed.chars.insert(fixed.chars.end(), box->chars.begin(), box->chars.end());
            fixed.blanks.insert(fixed.blanks.end(), box->blanks.begin(), box->blanks.end());
        }
        if (fixed.chars.empty())
            continue;
        // Between two boxes of a row lies blank ground.
        for (size_t i = 1; i < row.size(); ++i)
            fixed.blanks.emplace_back(row[i - 1]->rect.right() + 1, row[i]->rect.left());
        fixed_rows.push_back(std::move(fixed));
        middles.push_back(row.front()->rect.center().y());
    }
    // Code keeps its blank lines: rows further apart than the block's usual line spacing
    // have as many empty lines between them as would fit.
    std::vector<int> spacings;
    for (size_t i = 1; i < middles.size(); ++i)
        spacings.push_back(middles[i] - middles[i - 1]);
    int spacing = 0;
    if (!spacings.empty()) {
        std::vector<int> sorted = spacings;
        // Blank lines may be as many as lines: the usual spacing is among the smaller ones.
        const size_t usual = (sorted.size() - 1) / 4;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(usual), sorted.end());
        spacing = sorted[usual];
    }
    const QStringList lines = fixed_width_lines(std::move(fixed_rows), pitch);
    QStringList block;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0 && spacing > 0) {
            const long empty = std::lround(double(spacings[size_t(i - 1)]) / spacing) - 1;
            for (long e = 0; e < empty; ++e)
                block << QString();
        }
        block << lines.at(i);
    }
    return block;
}

}  // namespace kestrune
