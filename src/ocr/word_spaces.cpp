// Where a line's Latin words part: the blanks between its characters against the width of a
// space.

#include "ocr/layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace kestrune {

namespace {

// A word gap between Latin words of a line that holds Han text is this share of its space.
constexpr double kLatinBesideHan = 0.65;
// ... when it is at least this many times the median blank between the line's letters, of at
// least this many pairs of them.
constexpr double kAboveLetters = 2.0;
constexpr size_t kLetterPairs = 4;
// Beside a narrow mark (". ", ", ") a word gap is this many spaces wide at least: the mark's
// own blank stands on either side of it. Set for the blank a photo's blur leaves, whose edges
// eat into every gap.
constexpr double kBesideMark = 1.35;
// A blank this share of a space's width is one where the reader weighed a space there with at
// least this score (the most of its steps between the two characters).
constexpr double kSeenSpaceShare = 0.6;
constexpr float kReaderSpace = 0.1F;
// A figure 1's ink is about this share of another figure's.
constexpr double kOneShare = 0.55;

// The ink of the character whose middle is at `middle`: between the blanks on either side.
std::pair<int, int> ink_around(const Gaps& gaps, double middle) {
    std::pair<int, int> ink{INT_MIN, INT_MAX};
    for (const auto& [from, to] : gaps) {
        // The reader's steps place a narrow character (a 1) a pixel or two off its ink, now
        // and then within the blank beside it: the ink is on the side of the blank's nearer end.
        if (to <= middle || (from < middle && to - middle < middle - from))
            ink.first = std::max(ink.first, to);
        else
            ink.second = std::min(ink.second, from);
    }
    return ink;
}

// A figure 1 is drawn narrower than the other figures but takes as wide a place (figures line up
// in columns), so the blanks beside it are wider than a letter's by half the difference: without
// that "10:05" reads as "1 0:05". The difference is measured against the line's own figures, or
// its letters where it has no other figure.
double one_bearing(const std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                   int space_width) {
    static const QString narrow_letters = QStringLiteral("1iljftrI|!.,:;'\"`()[]{}-");
    std::vector<int> figures;
    std::vector<int> letters;
    std::vector<int> ones;
    bool has_one = false;
    for (const DecodedChar& c : chars) {
        if (c.text.size() != 1 || !is_latin_word_char(c.text))
            continue;
        has_one = has_one || c.text == QLatin1String("1");
        const auto [left, right] = ink_around(gaps, middle_of(c, step_width));
        if (left == INT_MIN || right == INT_MAX)
            continue;
        const int width = right - left;
        if (c.text == QLatin1String("1"))
            ones.push_back(width);
        else if (c.text.at(0).isDigit())
            figures.push_back(width);
        else if (!narrow_letters.contains(c.text))
            letters.push_back(width);
    }
    if (!has_one)
        return 0;
    const auto median = [](std::vector<int> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return double(v[v.size() / 2]);
    };
    // A figure is about twice as wide as a space where the line holds nothing to measure.
    const double figure = !figures.empty()   ? median(figures)
                          : !letters.empty() ? median(letters)
                                             : 2.0 * space_width;
    // A 1 at the line's end has no blank after it to measure: it is drawn a little over half as
    // wide as the other figures.
    const double one = !ones.empty() ? median(ones) : kOneShare * figure;
    return std::max(0.0, (figure - one) / 2);
}

bool is_letter(const QString& text) {
    return text.size() == 1 && text.at(0).isLetter();
}

}  // namespace

QString with_word_spaces(const std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                         int space_width) {
    static const QString narrow = QStringLiteral(".,;:!?'\"`()[]{}·");
    const double bearing = one_bearing(chars, gaps, step_width, space_width);
    // The space is measured on the height of the line's ink, which Han characters set: beside
    // them Latin letters are smaller, and so are the gaps between their words.
    const bool han_line = std::any_of(chars.begin(), chars.end(),
                                      [](const DecodedChar& c) { return is_han_char(c.text); });
    // Such a narrower gap is a word gap only where it stands out from the blanks between the
    // line's letters within words; where there are too few of them to tell ("0.5 mm"), no.
    std::vector<int> letter_blanks;
    for (size_t i = 1; i < chars.size(); ++i) {
        if (is_letter(chars[i - 1].text) && is_letter(chars[i].text))
            letter_blanks.push_back(widest_blank(gaps, step_width, chars[i - 1], chars[i]));
    }
    double letter_blank = -1;
    if (letter_blanks.size() >= kLetterPairs) {
        std::nth_element(letter_blanks.begin(),
                         letter_blanks.begin() + std::ptrdiff_t(letter_blanks.size() / 2),
                         letter_blanks.end());
        letter_blank = letter_blanks[letter_blanks.size() / 2];
    }
    QString text;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i > 0) {
            const DecodedChar& a = chars[i - 1];
            const DecodedChar& b = chars[i];
            const double a_middle = middle_of(a, step_width);
            const double b_middle = middle_of(b, step_width);
            const bool latin_pair = !is_wide_char(a.text) && !is_wide_char(b.text) &&
                                    a.text != QLatin1String(" ") && b.text != QLatin1String(" ");
            // Mixed text is written with or without a space between a Han character and a
            // Latin word; the blank tells which.
            const bool han_and_latin = (is_han_char(a.text) && is_latin_word_char(b.text)) ||
                                       (is_latin_word_char(a.text) && is_han_char(b.text));
            // A half-width bracket stands apart from Han text by a space or not at all
            // ("文档 (.docx)", "文档(.docx)"): Han characters leave little blank beside them.
            const bool han_and_bracket =
                (is_han_char(a.text) &&
                 (b.text == QLatin1String("(") || b.text == QLatin1String("["))) ||
                ((a.text == QLatin1String(")") || a.text == QLatin1String("]")) &&
                 is_han_char(b.text));
            // An ellipsis fills its cell, unlike a full-width comma or stop: a blank after it
            // is a space the text holds ("选项…  Ctrl+P").
            const bool ellipsis_and_latin =
                (a.text == QStringLiteral("…") && is_latin_word_char(b.text)) ||
                (is_latin_word_char(a.text) && b.text == QStringLiteral("…"));
            const bool beside_mark =
                !han_and_bracket && (narrow.contains(a.text) || narrow.contains(b.text));
            const double wide_enough =
                beside_mark ? kBesideMark * space_width
                : latin_pair && han_line && is_letter(a.text) && is_letter(b.text) &&
                        letter_blank >= 0 &&
                        widest_blank(gaps, step_width, a, b) >= kAboveLetters * letter_blank
                    ? kLatinBesideHan * space_width
                    : space_width;
            const double ones = (a.text == QLatin1String("1") ? bearing : 0) +
                                (b.text == QLatin1String("1") ? bearing : 0);
            // Where the reader itself weighed a space between two Latin characters, a narrower
            // blank is the word gap: a photo's or a scan's blur, or a tilted page turned level,
            // closes it by a pixel or two on either side ("the bus", "ending 4417"). On a
            // clean screen the reader gives a blank within a word next to no chance of a space.
            const double needed = latin_pair && b.space_before >= kReaderSpace
                                      ? kSeenSpaceShare * wide_enough
                                      : wide_enough;
            const bool gap_between =
                std::any_of(gaps.begin(), gaps.end(), [&](const std::pair<int, int>& gap) {
                    const double middle = (gap.first + gap.second) / 2.0;
                    return gap.second - gap.first - ones >= needed && middle > a_middle &&
                           middle < b_middle;
                });
            if ((latin_pair || han_and_latin || han_and_bracket || ellipsis_and_latin) &&
                gap_between)
                text += QLatin1Char(' ');
        }
        text += chars[i].text;
    }
    return text;
}

}  // namespace kestrune
