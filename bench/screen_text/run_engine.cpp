// The program's local engine on the screen-text crops that make_set.py rendered: reads the
// manifest, recognises every crop in order and prints one JSON line per crop
// ({"file","text","ms","peak_kib"}: the resident memory's peak while it was read, the decoded
// crop included). Before them, one JSON line with what loading costs: the first
// recognition in the process (it loads the engine) on a 700 x 100 region holding one of the
// crops, and the resident memory before and after the load. run.sh scores
// the lines; this program only reads.
//
// usage: bench_screen_text_engine MANIFEST [tessdata-dir]

#include "../bench_common.h"
#include "ocr/picture.h"
#include "ocr/pp_ocr.h"
#include "ocr/tesseract_engine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void print_line(const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The first recognition is measured on a region the size a user typically drags (700 x 100):
// the crop placed on a canvas of the page's ground colour, so the load is timed on real text
// rather than on an empty picture the engine might give up on early.
QImage region_700x100(const QImage& crop) {
    QImage region(700, 100, QImage::Format_RGB32);
    region.fill(crop.isNull() ? QColor(Qt::white) : QColor(crop.pixel(0, 0)));
    QPainter p(&region);
    p.drawImage(0, 0, crop);
    return region;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MANIFEST [tessdata-dir]\n", argv[0]);
        return 2;
    }
    const QString manifest_path = QString::fromLocal8Bit(argv[1]);
    const QString tessdata = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QFile manifest(manifest_path);
    if (!manifest.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const QJsonArray entries = QJsonDocument::fromJson(manifest.readAll()).array();
    const QString base = QFileInfo(manifest_path).absolutePath() + QLatin1Char('/');
    if (entries.isEmpty()) {
        std::fprintf(stderr, "empty manifest\n");
        return 2;
    }

    const long rss_before = kestrune::bench::resident_kib();
    // KESTRUNE_BENCH_TESSERACT=1 measures the Tesseract engine instead of the models.
    std::unique_ptr<kestrune::TextEngine> engine;
    if (qEnvironmentVariableIntValue("KESTRUNE_BENCH_TESSERACT") != 0) {
        engine =
            std::make_unique<kestrune::TesseractEngine>(QStringLiteral("chi_sim+eng"), tessdata);
    } else {
        engine = std::make_unique<kestrune::PpOcr>(
            kestrune::default_pp_ocr_files(QStringLiteral(KESTRUNE_BENCH_MODELS_DIR)));
    }
    const auto recognise = [&](const QImage& picture) {
        kestrune::OcrControl control;
        return engine->recognise(picture, control);
    };
    // The largest crop that fits the region, so the load is timed on as much text as a
    // 700 x 100 selection holds; one of simplified Chinese or English, whose reading loads the
    // models alone, as before the other writings joined the set.
    QImage first_crop;
    static const QStringList other_writings{
        QStringLiteral("trad_zh"),  QStringLiteral("trad_ming12"),  QStringLiteral("kana"),
        QStringLiteral("vertical"), QStringLiteral("trad_screens"), QStringLiteral("kana_screens")};
    for (const QJsonValue& value : entries) {
        if (other_writings.contains(value.toObject().value(QStringLiteral("category")).toString()))
            continue;
        const QImage crop(base + value.toObject().value(QStringLiteral("file")).toString());
        if (crop.width() <= 700 && crop.height() <= 100 &&
            crop.width() * crop.height() > first_crop.width() * first_crop.height()) {
            first_crop = crop;
        }
    }
    const QImage region = region_700x100(first_crop);
    QElapsedTimer timer;
    timer.start();
    const kestrune::LocalOcrResult first = recognise(region);
    const double first_ms = double(timer.nsecsElapsed()) / 1e6;
    if (!first.text) {
        std::fprintf(stderr, "engine failed: %s\n", qPrintable(first.error));
        return 1;
    }
    const long rss_loaded = kestrune::bench::resident_kib();
    print_line({{QStringLiteral("load"), true},
                {QStringLiteral("first_ms"), first_ms},
                {QStringLiteral("rss_before_kib"), double(rss_before)},
                {QStringLiteral("rss_loaded_kib"), double(rss_loaded)}});

    for (const QJsonValue& value : entries) {
        const QString file = value.toObject().value(QStringLiteral("file")).toString();
        // Decoded as an import decodes it: a photo's EXIF tag applied. The peak counts the
        // decoding too.
        kestrune::bench::reset_peak();
        QFile picture_file(base + file);
        QString why;
        const QImage crop = picture_file.open(QIODevice::ReadOnly)
                                ? kestrune::decoded_picture(picture_file.readAll(), &why)
                                : QImage();
        if (crop.isNull()) {
            print_line({{QStringLiteral("file"), file},
                        {QStringLiteral("error"), QStringLiteral("unreadable")}});
            continue;
        }
        timer.restart();
        const kestrune::LocalOcrResult got = recognise(crop);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        QJsonObject line{
            {QStringLiteral("file"), file},
            {QStringLiteral("text"), got.text.value_or(QString())},
            {QStringLiteral("ms"), ms},
            {QStringLiteral("peak_kib"), double(kestrune::bench::status_kib("VmHWM"))}};
        if (!got.text) {
            line.insert(QStringLiteral("error"), got.error);
        }
        print_line(line);
    }
    return 0;
}
