#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace kestrune {

// A line as Tesseract read it, before tidying: each character's confidence (0 to 100) beside
// it, a space between words counted as certain.
struct OtherReading {
    QString text;
    std::vector<float> confidence;
    // Over its characters; 0 for a reading of none.
    double mean_confidence() const {
        return confidence.empty() ? 0.0
                                  : std::accumulate(confidence.begin(), confidence.end(), 0.0) /
                                        double(confidence.size());
    }
};

// Tesseract's reading of single lines in one language (traditional Chinese, Japanese), for
// lines the models' finder found: read one at a time, as a line each, which reads them
// whole where Tesseract's own layout drops the starts of lines. Engines are loaded as the
// threads that read ask for them, one a thread at a time, and kept.
class TesseractLines {
  public:
    // `language`: Tesseract's name ("chi_tra", "jpn"); `tessdata_dir`: empty for the default.
    // `vertical`: the boxes are columns of characters, read top to bottom (the "_vert" data).
    TesseractLines(QString language, QString tessdata_dir, bool vertical = false);
    ~TesseractLines();
    TesseractLines(const TesseractLines&) = delete;
    TesseractLines& operator=(const TesseractLines&) = delete;

    const QString& language() const { return m_language; }
    // Whether the language's data are where they are looked for.
    bool available() const;
    // The line in `box` of an RGB picture as Tesseract reads it, tidied as the models' reader
    // gives Chinese and Japanese text; nothing when the data will not load. Safe from several
    // threads at once.
    std::optional<QString> read(const QImage& rgb, const QRect& box);
    // The same, untidied, with the characters' confidences.
    std::optional<OtherReading> read_raw(const QImage& rgb, const QRect& box);
    // A raw reading as read() gives it: Chinese and Japanese spacing and marks.
    static QString tidied(const QString& raw);
    // How many engines have been loaded: each holds its data until this is destroyed.
    size_t engines_made() const;

  private:
    std::unique_ptr<tesseract::TessBaseAPI> take_engine();
    void give_back(std::unique_ptr<tesseract::TessBaseAPI> engine);

    QString m_language;
    QString m_dir;
    bool m_vertical = false;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> m_idle;
    size_t m_made = 0;
    bool m_unloadable = false;
};

// How far the characters of an RGB picture stand turned from upright (0, 90, 180, 270
// degrees, clockwise), and how sure of it Tesseract's orientation data (osd) from
// `tessdata_dir` (empty: the default folders) are (from 1 on, sure); nothing where the data
// are missing or too few characters tell. A small picture is seen repeated side by side until
// it holds characters enough.
struct CharacterTurn {
    int degrees = 0;
    float confidence = 0;
};
std::optional<CharacterTurn> character_turn(const QImage& rgb, const QString& tessdata_dir);

}  // namespace kestrune
