#pragma once

// Letters and figures that look alike, told apart where the picture or the word settles it.

#include "ocr/line_reader.h"

#include <QString>

#include <vector>

class QImage;

namespace kestrune {

// The reader doubts a character it scores below this: a look-alike is then worth a look.
inline constexpr float kSureOfLookAlike = 0.9F;

// Characters of a line the reader doubted between two that look alike, told apart where the
// picture or the word settles it (`sized`: the line as the reader saw it, `narrowing` narrower
// than drawn):
// - a zero from a capital O by its shape (the reader's next guess an O of either case): O is
//   round, a proportional face's figures are narrow, and a monospaced face's O is as narrow
//   as its zero (the reader's choice stays);
// - a Greek or Cyrillic letter in a Latin word (α for the x of ".xlsx") is the Latin letter
//   the reader scored next.
void settle_look_alikes(const QImage& sized, double narrowing, std::vector<DecodedChar>& chars);

// `text` with the figures the reader gives for letters that look alike mended inside words of
// letters: a zero before a capital in a word of capitals is an O ("C0VID-19", "0CR"), and
// between small letters a zero is an o and a one an l ("c0s", "Rei11y"). In the faces whose letters
// and figures look alike (monospaced ones, a Ming face's Latin letters) the word is all there is to
// go by. A word with other figures ("v2", "h1n1") or of hexadecimal digits ("00FF00", "c0ffee")
// keeps them.
QString with_letters_for_figures(QString text);

}  // namespace kestrune
