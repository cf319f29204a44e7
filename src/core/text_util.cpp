#include "core/text_util.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdio>

namespace kestrune {

bool is_unicode_space(char32_t c) {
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
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The low half of a pair goes with its high half; a lone half counts on its own.
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) {
            ++n;
        }
    }
    return n;
}

namespace {

// QTextBlock::userState of a block whose break came from the text as CR or CR LF; every
// other block keeps Qt's default of -1.
constexpr int kEndsInReturn = 1;
constexpr int kEndsInReturnLineFeed = 2;

}  // namespace

void insert_pane_text(QTextCursor& cursor, QStringView text) {
    // One edit for the whole text: the document then tells its layout and the pane of the
    // change once, not once per line (megabytes of pasted text would otherwise be laid out
    // again tens of thousands of times). Inside an edit block of the caller this one merely
    // nests.
    cursor.beginEditBlock();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            continue;
        }
        int state = -1;
        if (c == QLatin1Char('\r')) {
            const bool pair = i + 1 < text.size() && text[i + 1] == QLatin1Char('\n');
            state = pair ? kEndsInReturnLineFeed : kEndsInReturn;
        }
        cursor.insertText(text.sliced(start, i - start).toString());
        // The block being split keeps its own ending for the part behind the cursor.
        const int tail_state = cursor.block().userState();
        cursor.insertBlock();
        cursor.block().setUserState(tail_state);
        cursor.block().previous().setUserState(state);
        if (state == kEndsInReturnLineFeed) {
            ++i;
        }
        start = i + 1;
    }
    cursor.insertText(text.sliced(start).toString());
    cursor.endEditBlock();
}

QString pane_content(const QTextDocument& doc, PaneBreaks breaks) {
    QString text;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        text += block.text();
        if (!block.next().isValid()) {
            break;
        }
        const int state = breaks == PaneBreaks::AsInserted ? block.userState() : -1;
        text += state == kEndsInReturn           ? QStringLiteral("\r")
                : state == kEndsInReturnLineFeed ? QStringLiteral("\r\n")
                                                 : QStringLiteral("\n");
    }
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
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

QString redact_tokens(const QString& text) {
    static const QRegularExpression token(
        QStringLiteral(R"((access_token(?:%3[dD]|\s*=\s*|"\s*:\s*"))[^\s&"'<>,;}\]\\]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(token, QStringLiteral("\\1***"));
    return out;
}

void diag(const QString& line) {
    const QByteArray bytes = redact_tokens(line).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace kestrune
