/*
 * Joins wrapped lines back into paragraphs by deciding, line by line, whether the break after it
 * is real. paragraph_tidy first splits the text and measures each line, because the length test
 * needs the longest line before the first decision can be made. A second pass then copies the
 * lines and writes a break where the line's last character, its length or the start of the next
 * line calls for one. starts_with_marker answers that last question through read_number, which
 * measures the number so that the punctuation behind it can be checked.
 */
#include "core/paragraph_tidy.h"

#include "core/text_util.h"

#include <algorithm>
#include <vector>

namespace kestrune {

namespace {

bool is_end_mark(QChar c) {
    switch (c.unicode()) {
        case 0x3002:  // 。
        case 0x0021:  // !
        case 0xFF1A:  // ：
        case 0x003A:  // :
        case 0x0022:  // "
        case 0x201D:  // ”
        case 0x0027:  // '
            return true;
        default:
            return false;
    }
}

int numeral_digit(QChar c) {
    static const char16_t digits[] = u"一二三四五六七八九";
    for (int i = 0; i < 9; ++i) {
        if (c.unicode() == digits[i]) {
            return i + 1;
        }
    }
    return 0;
}

constexpr char16_t kTen = u'十';

bool is_numeral_char(QChar c) {
    return numeral_digit(c) > 0 || c.unicode() == kTen;
}

// The value of a Chinese numeral from 1 to 50 written the usual way, or 0.
int numeral_value(QStringView s) {
    switch (s.size()) {
        case 1:
            return s[0].unicode() == kTen ? 10 : numeral_digit(s[0]);
        case 2:
            if (s[0].unicode() == kTen && numeral_digit(s[1]) > 0) {
                return 10 + numeral_digit(s[1]);  // 十一 .. 十九
            }
            // The first digit starts at 2, so 一十 gives 0 instead of 10.
            if (s[1].unicode() == kTen && numeral_digit(s[0]) >= 2 && numeral_digit(s[0]) <= 5) {
                return 10 * numeral_digit(s[0]);  // 二十 .. 五十
            }
            return 0;
        case 3:
            if (s[1].unicode() == kTen && numeral_digit(s[0]) >= 2 && numeral_digit(s[0]) <= 4 &&
                numeral_digit(s[2]) > 0) {
                // 三十二 gives 10 * 3 + 2 = 32. The first digit stops at 4 here, which keeps 五十一 out
                // while 五十 passes above.
                return 10 * numeral_digit(s[0]) + numeral_digit(s[2]);  // 二十一 .. 四十九
            }
            return 0;
        default:
            return 0;
    }
}

enum class Kind { None, Numeral, Integer };

// Reads a numeral or an integer at the start of `s`; the whole run of numeral characters or
// digits must make one, so 五十一 and 100 and 01 are not taken for a shorter number.
Kind read_number(QStringView s, qsizetype* length) {
    qsizetype n = 0;
    if (!s.isEmpty() && is_numeral_char(s[0])) {
        while (n < s.size() && is_numeral_char(s[n])) {
            ++n;
        }
        *length = n;
        return numeral_value(s.first(n)) > 0 ? Kind::Numeral : Kind::None;
    }
    while (n < s.size() && s[n] >= QLatin1Char('0') && s[n] <= QLatin1Char('9')) {
        ++n;
    }
    *length = n;
    // The test for n == 0 has to come first: `s` may be empty, and s[0] would then be out of
    // range.
    if (n == 0 || n > 2 || s[0] == QLatin1Char('0')) {
        return Kind::None;
    }
    return Kind::Integer;
}

}  // namespace

bool starts_with_marker(QStringView line) {
    qsizetype length = 0;
    if (line.startsWith(u'（')) {
        const QStringView rest = line.sliced(1);
        return read_number(rest, &length) != Kind::None && rest.sliced(length).startsWith(u"）、");
    }
    if (line.startsWith(u'(')) {
        const QStringView rest = line.sliced(1);
        // The closing part depends on the kind: "(三)" is a marker as it stands, while "(3)" is one
        // only with the full stop behind it.
        switch (read_number(rest, &length)) {
            case Kind::Numeral:
                return rest.sliced(length).startsWith(u')');
            case Kind::Integer:
                return rest.sliced(length).startsWith(u").");
            case Kind::None:
                return false;
        }
    }
    return read_number(line, &length) != Kind::None && line.sliced(length).startsWith(u'、');
}

QString paragraph_tidy(QStringView text) {
    std::vector<QStringView> lines;
    qsizetype start = 0;
    // The index runs one past the last character so that the final line is stored too. Empty text
    // therefore yields one empty line.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QLatin1Char('\n')) {
            lines.push_back(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    std::vector<qsizetype> lengths;
    lengths.reserve(lines.size());
    qsizetype longest = 0;
    for (QStringView line : lines) {
        lengths.push_back(count_code_points(line));
        longest = std::max(longest, lengths.back());
    }

    QString out;
    // The last line is judged like the others, so a text ending in 。 gains a line feed it did not
    // have; the extra unit leaves room for it.
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        // With a longest line of 20 code points, a line of 14 keeps its break and one of 15 is
        // joined to the next unless another test holds. If the longest has fewer than 6, the limit
        // is negative and length decides nothing, even for empty lines.
        const bool hard = (!line.isEmpty() && is_end_mark(line.back())) ||
                          lengths[i] <= longest - 6 ||
                          (i + 1 < lines.size() && starts_with_marker(lines[i + 1]));
        out.append(line);
        if (hard) {
            out.append(QLatin1Char('\n'));
        }
    }
    // Carriage returns in the text are hard breaks already.
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

}  // namespace kestrune
