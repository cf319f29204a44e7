/*
 * Turns a pane's document into plain text and measures it. The status row chains pane_content,
 * strip_unicode, count_code_points and word_count_text, so its number leaves out pictures and
 * outer white space. The helpers keep no state and leave the document unchanged.
 */
#include "app/text_util.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdio>

namespace kestrune {

bool is_unicode_space(char32_t c) {
    // QChar::isSpace() is false for the separators U+001C to U+001F, so they are added here.
    if (c >= 0x1c && c <= 0x1f) {
        return true;
    }
    return QChar::isSpace(c);
}

QString strip_unicode(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Surrogates are never white space, so stepping by UTF-16 units is safe here.
    while (begin < end && is_unicode_space(text[begin].unicode())) {
        ++begin;
    }
    while (end > begin && is_unicode_space(text[end - 1].unicode())) {
        --end;
    }
    return text.sliced(begin, end - begin).toString();
}

qsizetype count_code_points(QStringView text) {
    qsizetype n = 0;
    for (const QChar c : text) {
        // A surrogate pair counts once, at its high half: "a" plus an emoji is three units but two
        // code points.
        if (!c.isLowSurrogate()) {
            ++n;
        }
    }
    return n;
}

QString pane_content(const QTextDocument& doc) {
    QString text = doc.toRawText();
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Added even to an empty document, which gives "\n"; blocks "ab" and "c" give "ab\nc\n".
    text.append(QLatin1Char('\n'));
    return text;
}

bool has_picture(const QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                return true;
            }
        }
    }
    return false;
}

QString word_count_text(qsizetype count) {
    return QStringLiteral("字数：%1").arg(count);
}

void diag(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace kestrune
