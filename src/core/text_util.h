#pragma once

#include <QString>
#include <QStringView>

class QTextCursor;
class QTextDocument;

namespace kestrune {

// White space in the Unicode sense, as the program trims it: every separator (the
// ideographic space U+3000 and the no-break space among them), the ASCII controls \t..\r,
// the information separators U+001C..U+001F and U+0085.
bool is_unicode_space(char32_t c);

// The text with leading and trailing Unicode white space removed.
QString strip_unicode(QStringView text);

// Length in Unicode code points; a surrogate pair counts once, a lone surrogate once too.
qsizetype count_code_points(QStringView text);

// Inserts text at the cursor. Qt turns a carriage return into a paragraph break like a line
// feed; the block then remembers which of CR, CR LF or LF ended it, so that the text can be
// read back with its carriage returns (see pane_content).
void insert_pane_text(QTextCursor& cursor, QStringView text);

// Which line breaks pane_content writes at the end of a block that insert_pane_text ended
// with a carriage return: line feeds like every other break, or the carriage returns.
enum class PaneBreaks { LineFeeds, AsInserted };

// What a pane holds as text: every character from start to end, pictures removed,
// paragraph and line separators as line feeds (or, with PaneBreaks::AsInserted, CR or CR LF
// where those were inserted), no-break spaces kept, followed by the pane's own closing line
// break.
QString pane_content(const QTextDocument& doc, PaneBreaks breaks = PaneBreaks::LineFeeds);

// True when at least one picture is embedded in the document.
bool has_picture(const QTextDocument& doc);

// The status-bar text of the character count for a document.
QString word_count_text(qsizetype count);

// The text with every access token value replaced by "***": as a query or form parameter
// (access_token=…, also percent-encoded) and as a JSON member ("access_token": "…").
QString redact_tokens(const QString& text);

// Writes one diagnostic line to standard output, UTF-8, flushed at once. Servers' texts are
// printed through it and may echo the request, so token values are redacted first.
void diag(const QString& line);

}  // namespace kestrune
