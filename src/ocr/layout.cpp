/*
 * Corrects the characters read in one box and turns them into text, judging doubtful full-width
 * and half-width forms by their neighbours and by the blanks in the picture. line_text runs the
 * corrections in a fixed order on its own copy of the line, since later ones look at forms that
 * earlier ones settled, and with_word_spaces makes the string. The blanks are in pixels;
 * `step_width` brings a character's reader steps to the same scale. join_parts puts the separate
 * texts of one line together.
 */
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
// A blank this many spaces wide beside a bracket makes it full-width.
constexpr double kFullWidthGap = 1.4;

enum class Bracket { None, Opening, Closing };

// Either form gives the same kind, since the width as read is not relied on.
Bracket bracket_of(const QString& text) {
    if (text == QLatin1String("(") || text == QStringLiteral("（"))
        return Bracket::Opening;
    if (text == QLatin1String(")") || text == QStringLiteral("）"))
        return Bracket::Closing;
    return Bracket::None;
}

}  // namespace

// `last` is inclusive, hence the 1: steps 4 to 5 at 8 pixels a step cover 32 to 48, and the middle
// is 40.
double middle_of(const DecodedChar& c, double step_width) {
    return (c.first + c.last + 1) * step_width / 2;
}

// A blank belongs to the pair when its own middle lies strictly between theirs, even if its ends
// reach past them. `a` must stand before `b`; with no blank between them the result is 0.
int widest_blank(const Gaps& gaps, double step_width, const DecodedChar& a, const DecodedChar& b) {
    int widest = 0;
    for (const auto& [from, to] : gaps) {
        const double m = (from + to) / 2.0;
        if (m > middle_of(a, step_width) && m < middle_of(b, step_width))
            widest = std::max(widest, to - from);
    }
    return widest;
}

bool is_wide_char(const QString& text) {
    if (text.isEmpty())
        return false;
    // Taken as a whole code point, because Han characters from 0x20000 up fill two UTF-16 units.
    // Only the first code point of the text counts.
    const char32_t c = text.toUcs4().value(0);
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F) || c >= 0x20000 ||
           c == 0x201C || c == 0x201D || c == 0x2018 || c == 0x2019 || c == 0x2026 || c == 0x2014;
}

bool is_han_char(const QString& text) {
    if (!is_wide_char(text))
        return false;
    const char32_t c = text.toUcs4().value(0);
    // The last test drops the curly quotes, dash and ellipsis, which is_wide_char accepts although
    // they lie below 0x2E80.
    return !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFF00 && c <= 0xFF20) &&
           !(c >= 0xFF3B && c <= 0xFF40) && !(c >= 0xFF5B && c <= 0xFF65) && c >= 0x2E80;
}

bool is_latin_word_char(const QString& text) {
    return text.size() == 1 && text.at(0).isLetterOrNumber() && !is_wide_char(text);
}

// Three passes: each bracket is measured on its open side, partners are brought to one width, and
// the text is written. A bracket with nothing on its open side and no partner to learn from stays
// Unknown and keeps its text.
void fix_bracket_widths(std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                        int wide_gap) {
    const auto is_han = [](const DecodedChar& c) {
        // Another bracket does not count as wide, so the inner one of two opening brackets in a
        // row comes out half-width.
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
    // The stack pairs nested brackets from the inside out. Pairing ignores the form read, so a
    // half-width opening bracket can match a full-width closing one; a closing bracket with no
    // opening one left keeps its own measure.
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
                // An opening bracket at the start of the line has nothing before it to measure, so
                // it takes the width of its closing one.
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

void fix_mark_widths(std::vector<DecodedChar>& chars) {
    static const QString full = QStringLiteral("，：；！？");
    static const QString ascii = QStringLiteral(",:;!?");
    const auto latin = [&](size_t i) {
        return i < chars.size() && !chars[i].text.trimmed().isEmpty() &&
               !is_wide_char(chars[i].text);
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const qsizetype mark = full.indexOf(chars[i].text);
        // The size test also drops empty text, which indexOf would find at 0. For the first
        // character `i - 1` wraps to a huge index that `latin` rejects, so a mark that starts the
        // line stays as read.
        if (chars[i].text.size() != 1 || mark < 0 || !latin(i - 1))
            continue;
        size_t next = i + 1;
        while (next < chars.size() && chars[next].text.trimmed().isEmpty())
            ++next;
        // Spaces are skipped to reach the next real character; if only spaces follow, the mark
        // counts as ending the line.
        if (next == chars.size() || latin(next))
            chars[i].text = ascii.at(mark);
    }
}

void fix_marks_after_han(std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                         double full_before) {
    static const QString full = QStringLiteral("：；");
    static const QString ascii = QStringLiteral(":;");
    for (size_t i = 1; i < chars.size(); ++i) {
        // Both forms are looked up, so that an ASCII mark can be widened as well as a full-width
        // one narrowed. The two strings must keep the same order, as `mark` indexes both.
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
        // At either end of the line the neighbour's index falls out of range, by wrapping below 0
        // or by passing the end, and is skipped.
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
            // The index in `figures` picks the letter: "0" is at 0 and gives "O", "1" is at 2 and
            // gives "I". Without the size test empty text would be found at 0 and become "O".
            const qsizetype k = chars[i].text.size() == 1 ? figures.indexOf(chars[i].text) : -1;
            if (k >= 0)
                chars[i].text = letters.at(k);
        }
        // The degree sign of ℃ read twice, once alone.
        if (chars[i].text == QStringLiteral("°") && i + 1 < chars.size() &&
            chars[i + 1].text == QStringLiteral("℃")) {
            chars.erase(chars.begin() + std::ptrdiff_t(i));
            // Stays on this index, where ℃ now stands. At 0 the unsigned index wraps and the
            // loop's increment brings it back to 0.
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
        // The line's edge counts as a wide enough blank, so a first or last character is judged by
        // its one neighbour.
        const bool before =
            i == 0 || widest_blank(gaps, step_width, chars[i - 1], chars[i]) >= wide_gap;
        const bool after = i + 1 == chars.size() ||
                           widest_blank(gaps, step_width, chars[i], chars[i + 1]) >= wide_gap;
        // A box of a single character has no neighbour to measure against, so it is made
        // half-width although both sides count as blank.
        const bool alone = chars.size() == 1;
        if (alone || !before || !after)
            chars[i].text = QChar(half);
    }
}

QString line_text(ReadLine line) {
    // Must come before the brackets are settled: its menu item test knows only ASCII brackets, and
    // fix_bracket_widths may make them full-width.
    fix_symbols(line.chars);
    // Comes before fix_mark_widths, which takes a full-width figure for a wide neighbour: in "８，"
    // the comma can become ASCII only once the figure has. A space width of 9 pixels asks for a
    // blank of 13 (12.6 rounded).
    fix_full_width_forms(line.chars, line.gaps, line.step_width,
                         int(std::lround(line.space_width * kFullWidthGap)));
    fix_mark_widths(line.chars);
    fix_marks_after_han(line.chars, line.gaps, line.step_width,
                        kFullMarkBefore * kReaderLineHeight);
    fix_bracket_widths(line.chars, line.gaps, line.step_width,
                       int(std::lround(line.space_width * kFullWidthGap)));
    // Comes last, because whether a space may go between two characters depends on their final
    // widths.
    return with_word_spaces(line.chars, line.gaps, line.step_width, line.space_width);
}

// The parts must come left to right. One without text is passed over and does not move
// `previous_right`, so the distance is measured from the last part that gave text.
QString join_parts(const std::vector<ReadPart>& parts) {
    QString joined;
    int previous_right = -1;
    for (const ReadPart& part : parts) {
        if (part.text.isEmpty())
            continue;
        // The height is that of the part about to be added, halved in whole numbers: at 21 pixels
        // high, a left edge 11 past the previous right one gives a space and 10 does not. The -1
        // keeps a space from going before the first text.
        if (previous_right >= 0 && part.box.left() - previous_right > part.box.height() / 2)
            joined += QLatin1Char(' ');
        joined += part.text;
        previous_right = part.box.right();
    }
    return joined;
}

}  // namespace kestrune
