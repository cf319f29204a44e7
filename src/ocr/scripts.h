#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

// A line another reader gave, as the models' reader would give it: no spaces between Chinese
// characters or kana, and the marks beside them full-width (Tesseract gives "," for "，").
QString with_cjk_marks(const QString& line);

}  // namespace kestrune
