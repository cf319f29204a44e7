#pragma once

#include "ocr/page_layout.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrune {

// The writing the local engine reads Chinese characters in. The models' reader knows
// simplified Chinese (and English); traditional Chinese and Japanese lines are read again
// with Tesseract's data for them.
enum class LocalLanguage { Auto, Simplified, Traditional, Japanese };

// The setting's words: "auto", "zh-Hans", "zh-Hant", "ja" (letter case aside); nothing for
// anything else.
std::optional<LocalLanguage> local_language_from(const QString& word);
QString local_language_word(LocalLanguage language);

bool is_kana(QChar c);
bool is_han(QChar c);
// A character that traditional Chinese writes and simplified Chinese never does (圖, 們, 說):
// the common ones whose simplified form is another character.
bool is_traditional_only(QChar c);

// The writing of a picture's lines as the simplified reader read them: Japanese where kana
// stand among them, traditional where enough of the Chinese characters it gave are ones only
// traditional text uses, otherwise simplified.
LocalLanguage writing_of(const QStringList& lines);

// Whether a line as the simplified reader read it holds anything the other reader should read
// again: Chinese characters or kana. Latin lines (code, English, figures) stay as they are.
bool holds_cjk(const QString& line);

// A traditional Chinese line as Tesseract read it (`other`), mended where the models' reader
// (`models`) saw better: the models' reader holds many traditional characters, and gives one
// only where it saw it, while Tesseract misreads some (回 for 圖). Where the two differ, a
// character only traditional text uses wins; otherwise Tesseract's, the reader of the writing.
// Tesseract's characters carry its confidences (0 to 100, one per character of `other`), the
// models' reader's its scores (0 to 1); between two characters neither of which tells the
// writing, the more certain reading wins. `known` holds the characters the models' reader can
// give: one it was sure of against a traditional one it knows and passed over stays.
struct ScoredChar {
    QChar c;
    float score = 0;
    double x = -1;  // the middle of its place across the picture, where known
};
QString merged_traditional(const std::vector<ScoredChar>& models, const QString& other,
                           const std::vector<float>& other_confidence,
                           const QSet<QChar>& known = {});
// A Japanese line as Tesseract read it, with the models' Chinese characters where they are
// sure and it is not (same arguments).
QString merged_japanese(const std::vector<ScoredChar>& models, const QString& other,
                        const std::vector<float>& other_confidence);

// `line` (another reader's, tidied) with the brackets and colons that `laid_out`, the models'
// reading of the same box, gives in the other width in its width: the models' layout sets
// their width by the blanks the picture shows ("文件 (.docx)", "C:\ユーザー"), where the other
// reader's are set by what stands beside them.
QString with_mark_widths_of(const QString& laid_out, const QString& line);

// A line another reader gave, as the models' reader would give it: no spaces between Chinese
// characters or kana, and the marks beside them full-width (Tesseract gives "," for "，").
QString with_cjk_marks(const QString& line);

// The lines of a page, as the simplified reader read them (`level`, with its certainty of each
// line), whose reading as Japanese tells whether the page is Japanese: the ones it left out
// in part first, then the ones it doubted, the widest first, two at most. `short_lines` is
// set when the page holds only short lines (a menu). On a page of `columns` every line is
// asked however wide.
std::vector<size_t> doubtful_lines(const std::vector<ReadBox>& level,
                                   const std::vector<double>& confidence, bool columns,
                                   bool* short_lines);

}  // namespace kestrune
