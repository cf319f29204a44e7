#pragma once

#include "capture/local_ocr.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kestrune {

class OnnxModel;

// Where the line-finding and line-reading models, their character list and the runtime that
// runs them are.
struct PpOcrFiles {
    QString runtime;      // the ONNX Runtime library
    QString detection;    // finds the text lines
    QString recognition;  // reads one line
    QString dictionary;   // the characters the reader can give, one a line
};

// Beside the program (the Windows package), in the package's folders, or where the build
// put them.
// `dir`, when given, is the one folder looked in.
PpOcrFiles default_pp_ocr_files(const QString& dir = {});

// A text line found on the picture: its box, in the picture's pixels.
struct TextBox {
    QRect rect;
    float score = 0;
};

// Reading order: lines top to bottom; boxes whose middles lie within the same line's height
// are one line, left to right. Returns the boxes grouped per line.
std::vector<std::vector<TextBox>> order_in_lines(std::vector<TextBox> boxes);

// The reader's output for one line (`steps` x `classes` scores, class 0 the blank, class i
// the dictionary's entry i - 1, the class after the dictionary a space) as text and the mean
// score of its characters.
// `chars`, when given, receives each character with the first and last step it was read at.
struct DecodedChar {
    QString text;
    int first = 0;
    int last = 0;
};
QString decode_line(const float* scores, int steps, int classes, const QStringList& dictionary,
                    float* confidence, std::vector<DecodedChar>* chars = nullptr);

// The reader cannot tell a full-width bracket from a half-width one; the blank on the
// bracket's open side can: a full-width bracket stands at one side of a whole character's
// box. An opening bracket after a Han character (or full-width mark) with a blank at least
// `wide_gap` wide between them is full-width; with less, or after a Latin character, it is
// half-width; a closing one likewise by the character after it; a closing bracket takes the width
// of its opening partner when that one is known (menu items stand apart after their closing
// bracket). Changes `chars` in place.
void fix_bracket_widths(std::vector<DecodedChar>& chars,
                        const std::vector<std::pair<int, int>>& gaps, double step_width,
                        int wide_gap);

// The reader leaves out most spaces between Latin words. A space goes between two
// characters, neither of them Han nor full-width, whose middles lie either side of a blank
// gap of the line (`gaps`, in pixels from the line's left) at least `space_width` wide, or
// twice that beside a narrow mark (. , ; brackets, quotes), whose own side bearings leave
// blanks; `step_width` is the width in pixels of one step of the reader.
QString with_word_spaces(const std::vector<DecodedChar>& chars,
                         const std::vector<std::pair<int, int>>& gaps, double step_width,
                         int space_width);

// The engine of the PP-OCR models: a network finds the text lines, a second one reads each
// line. Loaded on the first recognition, kept for the next; one thread.
class PpOcr final : public TextEngine {
  public:
    explicit PpOcr(PpOcrFiles files);
    ~PpOcr() override;
    PpOcr(const PpOcr&) = delete;
    PpOcr& operator=(const PpOcr&) = delete;

    LocalOcrResult recognise(const QImage& picture, OcrControl& control) override;

    // Loads the models unless they are loaded; false with the reason (Chinese, naming the
    // file) when they cannot be.
    bool load(QString* error);

  private:
    std::vector<TextBox> find_lines(const QImage& picture, QString* error);
    QString read_line(const QImage& picture, const QRect& box, float* confidence, QString* error);

    PpOcrFiles m_files;
    std::unique_ptr<OnnxModel> m_detection;
    std::unique_ptr<OnnxModel> m_recognition;
    QStringList m_dictionary;
};

}  // namespace kestrune
