#include "ocr/look_alikes.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kestrune {

namespace {

// A character the reader doubted, with a look-alike it scored at least this share of its
// choice next, is told from it by its shape or its word.
constexpr float kRunnerUpShare = 0.25F;
// Ink at least this much as wide as it is tall is round: a letter O, not a figure 0.
constexpr double kRoundAspect = 0.85;

// The width over the height of the ink of `chars[i]` in the line as the reader saw it (`grey`),
// where that ink stands alone between blanks, at the line's own proportions (the line was seen
// `narrowing` narrower); 0 where that cannot be told.
double lone_ink_aspect(const QImage& grey, const std::vector<DecodedChar>& chars, size_t i,
                       double narrowing) {
    const auto middle_of = [](const DecodedChar& c) { return (c.first + c.last + 1) / 2; };
    const int w = grey.width();
    const int h = grey.height();
    const int middle = middle_of(chars[i]);
    if (w == 0 || h == 0 || middle < 0 || middle >= w)
        return 0;
    // The ground is the line's commonest level; ink lies more than half way from it to the
    // farthest level of the character's columns, so that the edges' blur counts as neither.
    std::array<int, 256> levels{};
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            ++levels[row[x]];
    }
    const int ground = int(std::max_element(levels.begin(), levels.end()) - levels.begin());
    const auto column_far = [&](int x) {
        int far = 0;
        for (int y = 0; y < h; ++y)
            far = std::max(far, std::abs(grey.constScanLine(y)[x] - ground));
        return far;
    };
    if (column_far(middle) < kBlankContrast)
        return 0;
    int from = middle;
    int to = middle + 1;
    while (from > 0 && column_far(from - 1) >= kBlankContrast)
        --from;
    while (to < w && column_far(to) >= kBlankContrast)
        ++to;
    for (size_t k = 0; k < chars.size(); ++k) {
        const int m = middle_of(chars[k]);
        if (k != i && m >= from && m < to)
            return 0;  // the ink runs into a neighbour
    }
    int far = 0;
    for (int x = from; x < to; ++x)
        far = std::max(far, column_far(x));
    int left = w;
    int right = -1;
    int top = h;
    int bottom = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = from; x < to; ++x) {
            if (2 * std::abs(row[x] - ground) > far) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left || bottom < top)
        return 0;
    return double(right - left + 1) / narrowing / double(bottom - top + 1);
}

}  // namespace

void settle_look_alikes(const QImage& sized, double narrowing, std::vector<DecodedChar>& chars) {
    const auto ascii_letter = [](const QString& t) {
        return t.size() == 1 && t[0].unicode() < 0x80 && t[0].isLetter();
    };
    QImage grey;
    for (size_t i = 0; i < chars.size(); ++i) {
        DecodedChar& c = chars[i];
        if (c.score >= kSureOfLookAlike || c.runner_up_score < kRunnerUpShare * c.score)
            continue;
        if (c.text == QLatin1String("0") &&
            c.runner_up.compare(QLatin1String("o"), Qt::CaseInsensitive) == 0) {
            if (grey.isNull())
                grey = sized.convertToFormat(QImage::Format_Grayscale8);
            if (lone_ink_aspect(grey, chars, i, narrowing) >= kRoundAspect) {
                c.text = QStringLiteral("O");  // as tall as the figure it was read as
                c.runner_up = QStringLiteral("0");
            }
        } else if (c.text.size() == 1 && ascii_letter(c.runner_up) &&
                   (c.text[0].script() == QChar::Script_Greek ||
                    c.text[0].script() == QChar::Script_Cyrillic) &&
                   ((i > 0 && ascii_letter(chars[i - 1].text)) ||
                    (i + 1 < chars.size() && ascii_letter(chars[i + 1].text)))) {
            std::swap(c.text, c.runner_up);
        }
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

}  // namespace kestrune
