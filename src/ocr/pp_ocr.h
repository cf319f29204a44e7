#pragma once

#include "ocr/engine.h"
#include "ocr/line_finder.h"
#include "ocr/page_layout.h"
#include "ocr/scripts.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QElapsedTimer;

namespace kestrune {

class OnnxModel;
class TesseractLines;
struct ReadLine;
class RunStop;

// Where the line-finding and line-reading models, their character list and the runtime that
// runs them are.
struct PpOcrFiles {
    QString runtime;      // the ONNX Runtime library
    QString detection;    // finds the text lines
    QString recognition;  // reads one line
    QString dictionary;   // the characters the reader can give, one a line
    QString direction;    // tells a line upside down from one upright
};

// In ocr-models beside the program (the Windows package, and the build tree, where it links
// to the fetched files), then in the package's library folder on Linux; never in a folder of
// the machine that built the program. `dir`, when given, is the one folder looked in.
PpOcrFiles default_pp_ocr_files(const QString& dir = {});

// The engine of the PP-OCR models: the line finder, the line reader on each line found, and
// the layout of what they read. Loaded on the first recognition, kept for the next; one
// thread.
class PpOcr final : public TextEngine {
  public:
    // Lines of traditional Chinese or Japanese (`language`, or told from the reading with
    // Auto) are read again with Tesseract's data for them from `tessdata_dir` (empty: the
    // default folders).
    explicit PpOcr(PpOcrFiles files, LocalLanguage language = LocalLanguage::Auto,
                   QString tessdata_dir = {});
    ~PpOcr() override;
    PpOcr(const PpOcr&) = delete;
    PpOcr& operator=(const PpOcr&) = delete;

    LocalOcrResult recognise(const QImage& picture, OcrControl& control) override;
    void warm_up() override;
    void interrupt() override;

    // Loads the models unless they are loaded; false with the reason (Chinese, naming the
    // file) when they cannot be.
    bool load(QString* error);
    // The runtime that runs the models would not load (a missing dependency of the library,
    // not a damaged model): another engine has to read.
    bool runtime_unusable() const { return m_runtime_unusable; }

  private:
    // A page of columns made rows: the picture they stand on, each column there and the
    // place of its row on the rows' page, in reading order.
    struct ColumnsPage {
        QImage original;
        std::vector<QRect> columns;
        std::vector<QRect> rows;
    };
    // What a page's lines read as: the level ones, to be laid out, the ones that ran apart
    // from them, from the top, and the reader's mean certainty over all their characters.
    struct PageReading {
        std::vector<ReadBox> level;
        std::vector<ReadBox> apart;
        std::vector<double> level_confidence;  // of each level line
        double confidence = 0;
    };
    // Reads the lines in `boxes` of `rgb`; false when a model fails (`error` set) or the
    // reading was stopped.
    bool read_page(const QImage& rgb, std::vector<TextBox> boxes, OcrControl& control,
                   const QElapsedTimer& elapsed, PageReading* page, QString* error);
    // A line that runs apart from the level ones, read cut out straightened (`direction`,
    // when given, turns one that stood on its side the right way up); `line` receives the
    // reading, and `error` is set when a model fails.
    ReadBox read_apart(const QImage& rgb, const TextBox& box, OnnxModel* direction,
                       double narrowing, ReadLine* line, QString* error);
    // Reads again with Tesseract the lines of `page` that hold Chinese characters or kana,
    // when the page's writing (as set, or told from the reading) is traditional Chinese or
    // Japanese; says in `reader` what read them. False when stopped.
    // `columns`: the page is rows made of columns (whose short rows are asked about too).
    // `columns_page`: the columns of such a page, read top to bottom where the data for
    // columns are there.
    bool read_other_writing(const QImage& rgb, PageReading* page, OcrControl& control,
                            const QElapsedTimer& elapsed, bool columns, QString* reader,
                            const ColumnsPage* columns_page = nullptr);
    TesseractLines& other_reader(bool japanese, bool vertical = false);
    size_t tesseract_engines() const;
    // Whether the tall lines of a page are columns of upright characters rather than lines
    // turned by `angle`: the reader is surer of them read as rows of their characters.
    bool reads_as_columns(const QImage& rgb, const std::vector<TextBox>& boxes, double angle);
    // The same told by Tesseract's data for columns against its data for lines; nothing
    // where those data are missing.
    std::optional<bool> columns_by_their_data(const QImage& rgb,
                                              const std::vector<const TextBox*>& tall,
                                              double angle);
    // The model that tells which way up lines stand, loaded on first use; null without it.
    OnnxModel* direction_model();
    // The models' arenas give back what the last recognition grew them to.
    void give_back_memory();

    PpOcrFiles m_files;
    std::unique_ptr<OnnxModel> m_detection;
    std::unique_ptr<OnnxModel> m_recognition;
    std::unique_ptr<OnnxModel> m_direction;
    LocalLanguage m_language;
    QString m_tessdata_dir;
    std::unique_ptr<TesseractLines> m_traditional;  // made when a page first needs them
    std::unique_ptr<TesseractLines> m_japanese;
    std::unique_ptr<TesseractLines> m_traditional_columns;
    std::unique_ptr<TesseractLines> m_japanese_columns;
    bool m_direction_missing = false;
    QStringList m_dictionary;
    QSet<QChar> m_known;  // the dictionary's characters
    std::shared_ptr<RunStop> m_stop;
    bool m_runtime_unusable = false;
    // Resident memory with the models loaded, when the system says.
    long long m_loaded_resident = -1;
};

}  // namespace kestrune
