#pragma once

#include <QString>
#include <QStringView>

namespace kestrune {

// True when `line` begins with an enumeration marker: a Chinese numeral 一 to 五十 or an
// integer 1 to 99 as "N、", "（N）、", or "(N)" for a numeral and "(N)." for an integer.
bool starts_with_marker(QStringView line);

// Re-joins the lines of recognised text into paragraphs. `text` is a pane's text without
// its closing line break. A line's break stays when the line ends in one of 。 ! ： : " ” '
// when the line is at most six code points shorter than the longest, or when the next line
// begins with an enumeration marker; every other break goes, with nothing put in its place.
// Carriage returns already in the text come out as line feeds. Linear in the text's size.
QString paragraph_tidy(QStringView text);

}  // namespace kestrune
