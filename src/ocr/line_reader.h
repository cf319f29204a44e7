#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QImage;

namespace kestrune {

class OnnxModel;

// A character the reader gave, with the first and last of its steps it was read at.
struct DecodedChar {
    QString text;
    int first = 0;
    int last = 0;
    float score = 0;  // the reader's highest score for it over its steps
    // The entry the reader scored next at that step, and its score, where it doubted its
    // choice there (scored it below 0.9).
    QString runner_up{};
    float runner_up_score = 0;
    // The reader's highest score for a space over the steps between the character before and
    // this one, where it gave neither.
    float space_before = 0;
};

// Runs of blank columns of a line, [from, to) in pixels from its left.
using Gaps = std::vector<std::pair<int, int>>;

// The reader's output for one line (`steps` x `classes` scores, class 0 the blank, class i
// the dictionary's entry i - 1, the class after the dictionary a space) as text and the mean
// score of its characters.
// `chars`, when given, receives each character with the steps it was read at.
QString decode_line(const float* scores, int steps, int classes, const QStringList& dictionary,
                    float* confidence, std::vector<DecodedChar>* chars = nullptr);

// The runs of columns without ink inside the ink's extent, and in `space_width` the width of a
// space: about a quarter of the height of the rows that hold ink (letters stand closer).
Gaps blank_runs(const QImage& line, int* space_width);

// One line as the reader read it, with what the layout needs to place its spaces and marks.
struct ReadLine {
    std::vector<DecodedChar> chars;
    Gaps gaps;              // of the line as the reader saw it
    double step_width = 1;  // pixels of that line per step in `chars`
    int space_width = 0;
    float confidence = 0;
    // For a line no wider than a mark or two: the bracket or brace (in its ASCII form) whose
    // forms the reader scored highest together at any one step, and that score; the reader is
    // unsure of a lone small brace and may give the step to the blank.
    DecodedChar likeliest_bracket;
    float bracket_score = 0;
};

// Grey levels by which a column must vary to hold ink.
inline constexpr int kBlankContrast = 40;

// The height in pixels every line is brought to before the reader sees it.
inline constexpr int kReaderLineHeight = 48;

// The width of a line at the reader's height, in pixels, at `narrowing` of its own proportions.
int reading_width(QSize box, double narrowing = 1.0);

// Reads the line in `box` of an RGB picture (engine_rgb) with the recognition model, a wide
// one in pieces cut at blanks; false, with `error` set, when the model fails. The line is
// brought to the reader's height and, with `narrowing` below 1, made that much narrower than
// its proportions: the reader's time follows the width, and it still reads text up to about
// a quarter narrower than it was drawn.
bool read_line(OnnxModel& model, const QStringList& dictionary, const QImage& rgb, const QRect& box,
               ReadLine* line, QString* error, double narrowing = 1.0);

}  // namespace kestrune
