#pragma once

#include "ocr/line_finder.h"
#include "ocr/line_reader.h"

#include <QString>

#include <vector>

namespace kestrune {

// A Han character, kana, a full-width form or a mark that stands as wide as one.
bool is_wide_char(const QString& text);

// A wide character that is not a mark: Han, kana, a full-width letter or digit.
bool is_han_char(const QString& text);
// A Latin letter or digit, or one of another alphabet.
bool is_latin_word_char(const QString& text);

// Where a character stands on its line (in pixels at `step_width` a step), and the widest
// blank of the line between the middles of two of its characters.
double middle_of(const DecodedChar& c, double step_width);
int widest_blank(const Gaps& gaps, double step_width, const DecodedChar& a, const DecodedChar& b);

// Reading order: lines top to bottom; boxes whose middles lie within the same line's height
// are one line, left to right; boxes of one line that touch are one box. Returns the boxes
// grouped per line.
std::vector<std::vector<TextBox>> order_in_lines(std::vector<TextBox> boxes);

// The reader cannot tell a full-width bracket from a half-width one; the blank on the
// bracket's open side can: a full-width bracket stands at one side of a whole character's
// box. An opening bracket after a Han character (or full-width mark) with a blank at least
// `wide_gap` wide between them is full-width; with less, or after a Latin character, it is
// half-width; a closing one likewise by the character after it; a closing bracket takes the
// width of its opening partner when that one is known (menu items stand apart after their
// closing bracket). Changes `chars` in place.
void fix_bracket_widths(std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                        int wide_gap);

// The reader leaves out most spaces between Latin words. A space goes between two
// characters, neither of them Han nor full-width, or a Han character and a Latin letter or
// digit, whose middles lie either side of a blank gap of the line (`gaps`, in pixels from the
// line's left) at least `space_width` wide, or one and a half times that beside a narrow mark
// (. , ; brackets, quotes), whose own side bearings leave blanks; `step_width` is the width
// in pixels of one step of the reader.
QString with_word_spaces(const std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                         int space_width);

// The reader gives a comma, colon, semicolon, exclamation or question mark full-width in
// Latin text too: after a Latin character or digit, and before another or the line's end, it
// is ASCII. Beside Han text it stays as read.
void fix_mark_widths(std::vector<DecodedChar>& chars);

// After Han text a colon or semicolon may be written either way, and the reader gives it
// full-width. Ending a box (a form's label, 文件类型： or 打印机:) the blank before it tells: a
// full-width one stands away from the character before it in a cell of its own, by
// `full_before` or more.
void fix_marks_after_han(std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                         double full_before);

// Symbols the reader gives for others: the Roman two for π outside Han text, and ℃ with the
// degree sign before it a second time.
void fix_symbols(std::vector<DecodedChar>& chars);

// The reader gives a figure, a Latin letter or a currency sign full-width now and then ("８",
// "￥"); the picture shows
// a full-width one standing alone in a whole character's cell, with a blank at least
// `wide_gap` wide on each side between it and its neighbours. Any other is ASCII.
void fix_full_width_forms(std::vector<DecodedChar>& chars, const Gaps& gaps, double step_width,
                          int wide_gap);

// The text of one read box: bracket widths and word spaces from its blanks.
QString line_text(ReadLine line);

// A part of a line and what was read in it.
struct ReadPart {
    QRect box;
    QString text;
};

// The parts of one line, left to right, as one text: parts further apart than half their
// height (a menu item and its shortcut) are separated by a space.
QString join_parts(const std::vector<ReadPart>& parts);

}  // namespace kestrune
