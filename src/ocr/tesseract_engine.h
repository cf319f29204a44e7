#pragma once

#include "ocr/engine.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace kestrune {

// The file of `language`'s data in `dir`.
QString tesseract_data_file(const QString& dir, const QString& language);

// A Tesseract engine for `languages` (names joined with "+") from `dir` in page segmentation
// `mode`, or none when their data cannot be loaded. Its line reader, or with `legacy` the
// older classifier (all the orientation data hold).
std::unique_ptr<tesseract::TessBaseAPI> start_tesseract(const QString& dir,
                                                        const QString& languages, int mode,
                                                        bool legacy = false);

// Keeps Tesseract's work on the calling thread (see the definition for why).
void one_thread_for_tesseract();

// Where the language data lie when no folder is configured: beside the program in tessdata/
// (the Windows package), then TESSDATA_PREFIX, then the folders of Debian's packages.
QString default_tessdata_dir();

// The Tesseract engine, loaded on the first recognition and kept for the next ones. Not
// safe for two recognitions at once.
class TesseractEngine final : public TextEngine {
  public:
    // `languages`: Tesseract names joined with "+"; `tessdata_dir`: empty for the default.
    TesseractEngine(QString languages, QString tessdata_dir);
    ~TesseractEngine() override;
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    LocalOcrResult recognise(const QImage& picture, OcrControl& control) override;
    void warm_up() override {
        QString ignored;  // a recognition that follows says what is wrong
        load(&ignored);
    }
    LocalOcrResult recognise(const QImage& picture);

    // Loads the engine unless it is loaded; false with the reason when it cannot be.
    bool load(QString* error);

  private:
    QString reread_in_first_language(const QImage& prepared, const QRect& line, float* confidence);

    QString m_languages;
    QString m_tessdata_dir;  // as configured; m_data_dir is the one in use
    QString m_data_dir;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    // The first language alone, loaded when a line first needs it.
    std::unique_ptr<tesseract::TessBaseAPI> m_first_language;
};

}  // namespace kestrune
