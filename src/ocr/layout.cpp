#include "ocr/layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace kestrune {

namespace {

// Before a full-width colon or semicolon at the end of a box lies a blank of this share of the
// line's height at least.
constexpr double kFullMarkBefore = 0.075;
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
// A blank this many spaces wide beside a bracket makes it full-width.
constexpr double kFullWidthGap = 1.4;

enum class Bracket { None, Opening, Closing };

Bracket bracket_of(const QString& text) {
    if (text == QLatin1String("(") || text == QStringLiteral("（"))
        return Bracket::Opening;
    if (text == QLatin1String(")") || text == QStringLiteral("）"))
        return Bracket::Closing;
    return Bracket::None;
}

double middle_of(const DecodedChar& c, double step_width) {
    return (c.first + c.last + 1) * step_width / 2;
}

// The widest blank of a line between the middles of two of its characters.
int widest_blank(const Gaps& gaps, double step_width, const DecodedChar& a, const DecodedChar& b) {
    int widest = 0;
    for (const auto& [from, to] : gaps) {
        const double m = (from + to) / 2.0;
        if (m > middle_of(a, step_width) && m < middle_of(b, step_width))
            widest = std::max(widest, to - from);
    }
    return widest;
}

}  // namespace

bool is_wide_char(const QString& text) {
    if (text.isEmpty())
        return false;
    const char32_t c = text.toUcs4().value(0);
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F) || c >= 0x20000 ||
           c == 0x201C || c == 0x201D || c == 0x2018 || c == 0x2019 || c == 0x2026 || c == 0x2014;
}

bool is_han_char(const QString& text) {
    if (!is_wide_char(text))
        return false;
    const char32_t c = text.toUcs4().value(0);
    return !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFF00 && c <= 0xFF20) &&
           !(c >= 0xFF3B && c <= 0xFF40) && !(c >= 0xFF5B && c <= 0xFF65) && c >= 0x2E80;
}

bool is_latin_word_char(const QString& text) {
    return text.size() == 1 && text.at(0).isLetterOrNumber() && !is_wide_char(text);
}

void fix_bracket_widths(std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                        int wide_gap) {
    const auto is_han = [](const DecodedChar& c) {
        return is_wide_char(c.text) && bracket_of(c.text) == Bracket::None;
    };
    enum Width { Unknown, Half, Full };
    std::vector<Width> width(chars.size(), Unknown);
    // The width from the blank on the bracket's open side, toward the character there.
    const auto from_blank = [&](const DecodedChar& before, const DecodedChar& after,
                                const DecodedChar& beside) {
        if (!is_han(beside))
            return Half;
        return widest_blank(gaps, step_width, before, after) >= wide_gap ? Full : Half;
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const Bracket kind = bracket_of(chars[i].text);
        if (kind == Bracket::Opening && i > 0) {
            width[i] = from_blank(chars[i - 1], chars[i], chars[i - 1]);
        } else if (kind == Bracket::Closing && i + 1 < chars.size()) {
            width[i] = from_blank(chars[i], chars[i + 1], chars[i + 1]);
        }
    }
    // Partners: the nearest opening bracket before a closing one.
    std::vector<size_t> open;
    for (size_t i = 0; i < chars.size(); ++i) {
        const Bracket kind = bracket_of(chars[i].text);
        if (kind == Bracket::Opening) {
            open.push_back(i);
        } else if (kind == Bracket::Closing && !open.empty()) {
            const size_t o = open.back();
            open.pop_back();
            // Where the two disagree, the opening one is believed: menu items stand apart
            // after their closing bracket.
            if (width[o] != Unknown) {
                width[i] = width[o];
            } else {
                width[o] = width[i];
            }
        }
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        if (width[i] == Unknown)
            continue;
        const bool opening = bracket_of(chars[i].text) == Bracket::Opening;
        chars[i].text = width[i] == Full ? (opening ? QStringLiteral("（") : QStringLiteral("）"))
                                         : (opening ? QStringLiteral("(") : QStringLiteral(")"));
    }
}

namespace {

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

void fix_mark_widths(std::vector<DecodedChar>& chars) {
    static const QString full = QStringLiteral("，：；！？");
    static const QString ascii = QStringLiteral(",:;!?");
    const auto latin = [&](size_t i) {
        return i < chars.size() && !chars[i].text.trimmed().isEmpty() &&
               !is_wide_char(chars[i].text);
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const qsizetype mark = full.indexOf(chars[i].text);
        if (chars[i].text.size() != 1 || mark < 0 || !latin(i - 1))
            continue;
        size_t next = i + 1;
        while (next < chars.size() && chars[next].text.trimmed().isEmpty())
            ++next;
        if (next == chars.size() || latin(next))
            chars[i].text = ascii.at(mark);
    }
}

void fix_marks_after_han(std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                         double full_before) {
    static const QString full = QStringLiteral("：；");
    static const QString ascii = QStringLiteral(":;");
    for (size_t i = 1; i < chars.size(); ++i) {
        qsizetype mark = full.indexOf(chars[i].text);
        if (mark < 0)
            mark = ascii.indexOf(chars[i].text);
        if (chars[i].text.size() != 1 || mark < 0 || !is_han_char(chars[i - 1].text))
            continue;
        // Before more text the mark stays as read: a full-width one may stand in the middle of
        // its cell, as near the next character as an ASCII one and a space.
        if (i + 1 < chars.size())
            continue;
        chars[i].text = widest_blank(gaps, step_width, chars[i - 1], chars[i]) >= full_before
                            ? full.at(mark)
                            : ascii.at(mark);
    }
}

void fix_symbols(std::vector<DecodedChar>& chars) {
    const auto han_beside = [&](size_t i) {
        for (const size_t j : {i - 1, i + 1}) {
            if (j < chars.size() && is_han_char(chars[j].text))
                return true;
        }
        return false;
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].text == QStringLiteral("Ⅱ") && !han_beside(i))
            chars[i].text = QStringLiteral("π");
        // A menu item's letter, before the dots of an item that opens a dialog: 打开(O)...,
        // never a figure (a count, 消息(0), has no dots after it).
        if (i >= 2 && i + 2 < chars.size() && is_han_char(chars[i - 2].text) &&
            chars[i - 1].text == QLatin1String("(") && chars[i + 1].text == QLatin1String(")") &&
            (chars[i + 2].text == QLatin1String(".") || chars[i + 2].text == QStringLiteral("…"))) {
            static const QString figures = QStringLiteral("0o1l");
            static const QString letters = QStringLiteral("OOII");
            const qsizetype k = chars[i].text.size() == 1 ? figures.indexOf(chars[i].text) : -1;
            if (k >= 0)
                chars[i].text = letters.at(k);
        }
        // The degree sign of ℃ read twice, once alone.
        if (chars[i].text == QStringLiteral("°") && i + 1 < chars.size() &&
            chars[i + 1].text == QStringLiteral("℃")) {
            chars.erase(chars.begin() + std::ptrdiff_t(i));
            --i;
        }
    }
}

void fix_full_width_forms(std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                          int wide_gap) {
    // The half-width form of a full-width figure, letter or currency sign; 0 for others.
    const auto half_form = [](const QString& text) -> char16_t {
        if (text.size() != 1)
            return 0;
        const char16_t c = text.at(0).unicode();
        if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
            (c >= 0xFF41 && c <= 0xFF5A))
            return char16_t(c - 0xFF10 + u'0');
        switch (c) {
            case 0xFFE0:
                return u'\u00A2';  // ¢
            case 0xFFE1:
                return u'\u00A3';  // £
            case 0xFFE5:
                return u'\u00A5';  // ¥
            default:
                return 0;
        }
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const char16_t half = half_form(chars[i].text);
        if (half == 0)
            continue;
        const bool before =
            i == 0 || widest_blank(gaps, step_width, chars[i - 1], chars[i]) >= wide_gap;
        const bool after = i + 1 == chars.size() ||
                           widest_blank(gaps, step_width, chars[i], chars[i + 1]) >= wide_gap;
        const bool alone = chars.size() == 1;
        if (alone || !before || !after)
            chars[i].text = QChar(half);
    }
}

QString with_letters_for_figures(QString text) {
    const auto alphanumeric = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    const auto small = [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); };
    const auto hexadecimal = [](QChar c) {
        return c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    };
    for (qsizetype from = 0; from < text.size();) {
        if (!alphanumeric(text[from])) {
            ++from;
            continue;
        }
        qsizetype to = from;
        int capitals = 0;
        int smalls = 0;
        bool other_figures = false;
        bool all_hexadecimal = true;
        for (; to < text.size() && alphanumeric(text[to]); ++to) {
            const QChar c = text[to];
            capitals += c.isUpper() ? 1 : 0;
            smalls += small(c) ? 1 : 0;
            other_figures =
                other_figures || (c.isDigit() && c != QLatin1Char('0') && c != QLatin1Char('1'));
            all_hexadecimal = all_hexadecimal && hexadecimal(c);
        }
        const bool marked_hexadecimal = from > 0 && text[from - 1] == QLatin1Char('#');
        if (!other_figures && !all_hexadecimal && !marked_hexadecimal && capitals + smalls >= 2) {
            // Among capitals only, a zero before a capital is an O ("C0VID", "0CR"); one that
            // ends the word stays, as in the names of a device's parts ("UART0", "SPI0").
            // Between small letters a zero is an o and a one an l ("c0s", "Rei11y"). A word
            // with a figure that is neither ("h1n1", "ctr1") is a name with figures and keeps
            // them all.
            QString word = text.mid(from, to - from);
            bool all_letters = true;
            for (qsizetype k = 0; k < word.size() && all_letters;) {
                if (word[k] != QLatin1Char('0') && word[k] != QLatin1Char('1')) {
                    ++k;
                    continue;
                }
                qsizetype end = k;
                while (end < word.size() &&
                       (word[end] == QLatin1Char('0') || word[end] == QLatin1Char('1')))
                    ++end;
                const bool among_smalls =
                    k > 0 && end < word.size() && small(word[k - 1]) && small(word[end]);
                const bool before_capital = smalls == 0 && end < word.size() && word[end].isUpper();
                for (qsizetype m = k; m < end && all_letters; ++m) {
                    if (before_capital && word[m] == QLatin1Char('0'))
                        word[m] = QLatin1Char('O');
                    else if (among_smalls)
                        word[m] = word[m] == QLatin1Char('0') ? QLatin1Char('o') : QLatin1Char('l');
                    else
                        all_letters = false;
                }
                k = end;
            }
            if (all_letters)
                text.replace(from, to - from, word);
        }
        from = to;
    }
    return text;
}

QString line_text(ReadLine line) {
    fix_symbols(line.chars);
    fix_full_width_forms(line.chars, line.gaps, line.step_width,
                         int(std::lround(line.space_width * kFullWidthGap)));
    fix_mark_widths(line.chars);
    fix_marks_after_han(line.chars, line.gaps, line.step_width,
                        kFullMarkBefore * kReaderLineHeight);
    fix_bracket_widths(line.chars, line.gaps, line.step_width,
                       int(std::lround(line.space_width * kFullWidthGap)));
    return with_word_spaces(line.chars, line.gaps, line.step_width, line.space_width);
}

QString join_parts(const std::vector<ReadPart>& parts) {
    QString joined;
    int previous_right = -1;
    for (const ReadPart& part : parts) {
        if (part.text.isEmpty())
            continue;
        if (previous_right >= 0 && part.box.left() - previous_right > part.box.height() / 2)
            joined += QLatin1Char(' ');
        joined += part.text;
        previous_right = part.box.right();
    }
    return joined;
}

}  // namespace kestrune
