// The paragraph tidy over any text, judged against the tidy's rules written out plainly: the
// seven end-of-line marks, the short-line rule against the longest line, and the 447
// enumeration markers listed one by one rather than parsed.

#include "fuzz_support.h"

#include "core/paragraph_tidy.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

QSet<QString> make_markers() {
    const QString digits = QStringLiteral("一二三四五六七八九");
    const QString ten = QStringLiteral("十");
    QSet<QString> markers;
    for (int n = 1; n <= 50; ++n) {
        const int tens = n / 10;
        const int ones = n % 10;
        QString numeral;
        if (tens >= 2) {
            numeral += digits[tens - 1];
        }
        if (tens >= 1) {
            numeral += ten;
        }
        if (ones >= 1) {
            numeral += digits[ones - 1];
        }
        markers << numeral + QStringLiteral("、")
                << QStringLiteral("（") + numeral + QStringLiteral("）、")
                << QLatin1Char('(') + numeral + QLatin1Char(')');
    }
    for (int n = 1; n <= 99; ++n) {
        const QString number = QString::number(n);
        markers << number + QStringLiteral("、")
                << QStringLiteral("（") + number + QStringLiteral("）、")
                << QLatin1Char('(') + number + QStringLiteral(").");
    }
    if (markers.size() != 447) {
        kestrune_fuzz::fail("447 distinct enumeration markers", __FILE__, __LINE__);
    }
    return markers;
}

bool begins_with_marker(const QString& line) {
    static const QSet<QString> markers = make_markers();
    for (qsizetype length = 2; length <= std::min<qsizetype>(6, line.size()); ++length) {
        if (markers.contains(line.left(length))) {
            return true;
        }
    }
    return false;
}

bool is_end_mark(QChar c) {
    return QStringLiteral("。!：:\"”'").contains(c);
}

// Code points: a surrogate pair is one, and so is every other UTF-16 unit, a lone surrogate
// included (it is a code point, if not a character).
qsizetype code_points(const QString& line) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
            ++i;
        }
        ++n;
    }
    return n;
}

QString without_breaks(QString text) {
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = kestrune_fuzz::text_from_bytes(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString out = kestrune::paragraph_tidy(text);

    // Only line breaks are taken away or added, nothing else; at most one break is added, the
    // one of the last line.
    FUZZ_CHECK(without_breaks(out) == without_breaks(text));
    FUZZ_CHECK(out.count(QLatin1Char('\r')) == 0);
    FUZZ_CHECK(out.count(QLatin1Char('\n')) <=
               text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + 1);

    // Every line, the last one included, ends in a break of its own, hard or soft.
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype longest = 0;
    for (const QString& line : lines) {
        longest = std::max(longest, code_points(line));
    }
    QString want;
    want.reserve(text.size() + 1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const bool next_is_item = i + 1 < lines.size() && begins_with_marker(lines[i + 1]);
        FUZZ_CHECK(kestrune::starts_with_marker(line) == begins_with_marker(line));
        const bool hard = (!line.isEmpty() && is_end_mark(line.back())) ||
                          code_points(line) <= longest - 6 || next_is_item;
        // A carriage return in the content is a hard break already.
        want += QString(line).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (hard) {
            want += QLatin1Char('\n');
        }
    }
    FUZZ_CHECK(out == want);
    return 0;
}
