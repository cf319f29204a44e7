#include "ocr/tesseract_lines.h"

#include "ocr/scripts.h"
#include "ocr/tesseract_engine.h"
#include "ocr/tesseract_prepare.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace kestrune {

namespace {

// Tesseract's line reader reads best at about this height (grey, not made black and white:
// the pictures prepared for whole pages lost strokes of small Chinese characters).
constexpr int kLineHeight = 34;
constexpr int kMargin = 12;
// The orientation data are asked about a picture at least this many pixels on each side (a
// small one repeated), at most this many on its longer side; below this confidence their
// answer is no answer.
constexpr int kOsdSide = 400;
constexpr int kOsdMostSide = 2000;
constexpr float kOsdConfidence = 0.3F;

QImage prepared_line(const QImage& crop, bool vertical) {
    QImage grey = crop.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.height() < 2 || grey.width() < 2)
        return {};
    // Light text on a dark ground is turned dark on light, as the data were trained.
    long long edge = 0;
    int count = 0;
    for (int x = 0; x < grey.width(); ++x) {
        edge += grey.constScanLine(0)[x] + grey.constScanLine(grey.height() - 1)[x];
        count += 2;
    }
    if (edge < 128LL * count)
        grey.invertPixels();
    // A line by its height, a column by its width: the size of its characters either way.
    const double scale = double(kLineHeight) / (vertical ? grey.width() : grey.height());
    const QImage sized = vertical
                             ? grey.scaled(kLineHeight, std::max(1, int(grey.height() * scale)),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             : grey.scaled(std::max(1, int(grey.width() * scale)), kLineHeight,
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage framed(sized.width() + 2 * kMargin, sized.height() + 2 * kMargin,
                  QImage::Format_Grayscale8);
    framed.fill(255);
    for (int y = 0; y < sized.height(); ++y)
        std::copy_n(sized.constScanLine(y), sized.width(), framed.scanLine(y + kMargin) + kMargin);
    return framed;
}

}  // namespace

TesseractLines::TesseractLines(QString language, QString tessdata_dir, bool vertical)
    : m_language(std::move(language)),
      m_dir(tessdata_dir.isEmpty() ? default_tessdata_dir() : std::move(tessdata_dir)),
      m_vertical(vertical) {}

TesseractLines::~TesseractLines() {
    for (auto& engine : m_idle)
        engine->End();
}

bool TesseractLines::available() const {
    return QFileInfo(tesseract_data_file(m_dir, m_language)).isReadable();
}

std::unique_ptr<tesseract::TessBaseAPI> TesseractLines::take_engine() {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto engine = std::move(m_idle.back());
            m_idle.pop_back();
            return engine;
        }
        if (m_unloadable)
            return nullptr;
    }
    auto engine = start_tesseract(
        m_dir, m_language,
        m_vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_SINGLE_LINE);
    const std::lock_guard lock(m_mutex);
    if (engine)
        ++m_made;
    else
        m_unloadable = true;
    return engine;
}

size_t TesseractLines::engines_made() const {
    const std::lock_guard lock(m_mutex);
    return m_made;
}

void TesseractLines::give_back(std::unique_ptr<tesseract::TessBaseAPI> engine) {
    const std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(engine));
}

std::optional<CharacterTurn> character_turn(const QImage& rgb, const QString& tessdata_dir) {
#ifdef _WIN32
    // Under the Windows build's Leptonica, which reads no TIFF, the orientation classifier
    // ended the process (Leptonica saying it could not make its bitmap font first): Windows
    // goes without it, and tells columns by the line reader's certainty alone.
    Q_UNUSED(rgb);
    Q_UNUSED(tessdata_dir);
    return std::nullopt;
#else
    const QString dir = tessdata_dir.isEmpty() ? default_tessdata_dir() : tessdata_dir;
    if (!QFileInfo(tesseract_data_file(dir, QStringLiteral("osd"))).isReadable())
        return std::nullopt;
    one_thread_for_tesseract();
    const std::unique_ptr<tesseract::TessBaseAPI> engine =
        start_tesseract(dir, QStringLiteral("osd"), tesseract::PSM_OSD_ONLY, true);
    if (!engine)
        return std::nullopt;
    QImage grey = rgb.convertToFormat(QImage::Format_Grayscale8);
    // A page of a few columns holds too few characters for the data to judge; seen three
    // times across and down it holds enough, turned as the one.
    if (grey.width() < kOsdSide || grey.height() < kOsdSide) {
        const int across = std::clamp(kOsdSide / std::max(1, grey.width()) + 1, 1, 4);
        const int down = std::clamp(kOsdSide / std::max(1, grey.height()) + 1, 1, 4);
        QImage tiled(grey.width() * across, grey.height() * down, QImage::Format_Grayscale8);
        for (int ty = 0; ty < down; ++ty) {
            for (int y = 0; y < grey.height(); ++y) {
                for (int tx = 0; tx < across; ++tx)
                    std::copy_n(grey.constScanLine(y), grey.width(),
                                tiled.scanLine(ty * grey.height() + y) + tx * grey.width());
            }
        }
        grey = tiled;
    } else if (std::max(grey.width(), grey.height()) > kOsdMostSide) {
        grey =
            grey.scaled(kOsdMostSide, kOsdMostSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    engine->SetImage(grey.constBits(), grey.width(), grey.height(), 1,
                     static_cast<int>(grey.bytesPerLine()));
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float script_confidence = 0;
    const bool told =
        engine->DetectOrientationScript(&degrees, &confidence, &script, &script_confidence);
    engine->End();
    if (!told || confidence < kOsdConfidence)
        return std::nullopt;
    return CharacterTurn{degrees, confidence};
#endif
}

QString TesseractLines::tidied(const QString& raw) {
    return with_cjk_marks(tidy_recognised_line(raw.simplified()));
}

std::optional<QString> TesseractLines::read(const QImage& rgb, const QRect& box) {
    const std::optional<OtherReading> raw = read_raw(rgb, box);
    if (!raw)
        return std::nullopt;
    return tidied(raw->text);
}

std::optional<OtherReading> TesseractLines::read_raw(const QImage& rgb, const QRect& box) {
    one_thread_for_tesseract();
    std::unique_ptr<tesseract::TessBaseAPI> engine = take_engine();
    if (!engine)
        return std::nullopt;
    const QImage prepared = prepared_line(rgb.copy(box), m_vertical);
    OtherReading reading;
    if (!prepared.isNull()) {
        engine->SetImage(prepared.constBits(), prepared.width(), prepared.height(), 1,
                         static_cast<int>(prepared.bytesPerLine()));
        // Screen pixels enlarged; the engine only uses this to size its expectations.
        engine->SetSourceResolution(300);
        if (engine->Recognize(nullptr) == 0) {
            const std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
            if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
                do {
                    const std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
                    if (!symbol)
                        continue;
                    const QString text = QString::fromUtf8(symbol.get());
                    // Tesseract takes each Chinese character for a word: a space goes only
                    // between Latin words.
                    if (!reading.text.isEmpty() && it->IsAtBeginningOf(tesseract::RIL_WORD) &&
                        !holds_cjk(reading.text.right(1)) && !holds_cjk(text)) {
                        reading.text += QLatin1Char(' ');
                        reading.confidence.push_back(100);
                    }
                    reading.text += text;
                    reading.confidence.insert(reading.confidence.end(), size_t(text.size()),
                                              it->Confidence(tesseract::RIL_SYMBOL));
                } while (it->Next(tesseract::RIL_SYMBOL));
            }
        }
        engine->Clear();
    }
    give_back(std::move(engine));
    return reading;
}

}  // namespace kestrune
