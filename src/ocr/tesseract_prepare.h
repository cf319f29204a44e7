#pragma once

#include <QImage>
#include <QString>

namespace kestrune {

// The margin of the ground's colour around a prepared picture, in its pixels.
inline constexpr int kPreparedMargin = 12;

// The picture as the engine reads screen text best: grey, dark text on a light ground (light
// text on dark is inverted), the contrast between ink and ground stretched to black on white
// with the strokes' anti-aliased edges darkened, enlarged so that small text has strokes the
// engine can follow (or reduced where the text is large, as in a photo, which only costs
// time at full size), and framed by a margin of the ground's colour.
QImage prepare_for_ocr(const QImage& picture);

// Tesseract separates Chinese characters by spaces; those go, the spaces between Latin words
// stay, and white space at either end of the line goes.
QString tidy_recognised_line(const QString& line);

}  // namespace kestrune
