// The models' engine on whole pictures, through the worker as the program runs it: where a
// recognition can be stopped, and what it reads. Needs the runtime and models the build
// fetched; skipped without them.

#include "ocr/picture.h"
#include "ocr/pp_ocr.h"
#include "ocr/tesseract_engine.h"
#include "ocr/tesseract_lines.h"
#include "ocr/worker.h"
#include "support/exif_jpeg.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QTransform>
#include <QtTest>

using namespace kestrune;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

PpOcrFiles model_files() {
    return default_pp_ocr_files(QStringLiteral(KESTRUNE_TEST_MODELS_DIR));
}

const QString kScreenLine =
    QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 and on again");

// A picture of `size` filled with lines of 14 px text, as a screen of documents shows it;
// `text`, when given, receives what was drawn, line by line.
QImage screen_of_text(QSize size, QString* text = nullptr) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int y = 20; y < size.height() - 10; y += 22) {
        for (int x = 10; x < size.width() - 600; x += 620) {
            painter.drawText(x, y, kScreenLine);
            if (text != nullptr)
                *text += kScreenLine + QLatin1Char(' ');
        }
    }
    return picture;
}

// `text` drawn in `px` pixel DejaVu Sans, dark grey, on a `size` picture of `format` filled
// with `ground`, from `left` and centred in height.
QImage line_picture(QSize size, QImage::Format format, QColor ground, const QString& text, int px,
                    int left = 10) {
    QImage picture(size, format);
    picture.fill(ground);
    QPainter painter(&picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(px);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(QRect(left, 0, size.width() - left, size.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    return picture;
}

// Words a line of a log holds, to be found again in what was read.
const QString kLogLine = QStringLiteral(
    "2026-12-18 01:13:52.113 INFO [worker-3] request GET /api/v2/items?page=7 answered 200 "
    "in 35 ms from cache; next check scheduled at 01:14:00, queue length 12, memory 512 MiB, "
    "connections open 48, retries 0, warnings none, peer 10.0.3.17 port 8443 protocol h2");

QString bare(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

int edit_distance(const QString& a, const QString& b) {
    std::vector<int> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[size_t(j)];
            row[size_t(j)] = std::min(
                {up + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[size_t(b.size())];
}

}  // namespace

class LocalEngineTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (!QFile::exists(model_files().runtime))
            QSKIP("the build has no models (KESTRUNE_FETCH_OCR_MODELS=OFF)");
        m_screen = screen_of_text(QSize(3840, 2160));
    }

    // Wherever the stop comes, the recognition gives no text and the engine is free for the
    // next picture soon after: the model's run in progress is ended, not waited for.
    void stops_anywhere_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("stop");     // OcrStop
        QTest::addColumn<int>("free_ms");  // the next small picture read within
        // Loading a model cannot be ended part-way: the next read waits for the rest of it.
        // Ended runs free the engine at once; a finder's run over the whole screen left to
        // finish would take a second and more.
        QTest::newRow("before it starts") << "before" << int(OcrStop::Cancelled) << 1000;
        QTest::newRow("while the engine loads") << "loading" << int(OcrStop::Cancelled) << 3000;
        QTest::newRow("while the lines are found") << "finding" << int(OcrStop::Cancelled) << 1000;
        QTest::newRow("while the lines are read") << "reading" << int(OcrStop::Cancelled) << 1000;
        QTest::newRow("at the deadline") << "deadline" << int(OcrStop::TimedOut) << 1000;
    }

    void stops_anywhere() {
        QFETCH(QString, when);
        QFETCH(int, stop);
        QFETCH(int, free_ms);
        OcrWorker worker([] { return std::make_unique<PpOcr>(model_files()); });
        if (when != QLatin1String("loading")) {
            // Loaded beforehand, so the stop falls where the row says.
            QVERIFY(worker.run(QImage(8, 8, QImage::Format_RGB32), std::make_shared<OcrControl>())
                        .text);
        }
        auto control = std::make_shared<OcrControl>();
        QElapsedTimer since_stop;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (control->cancelled || since_stop.isValid())
                return;
            const bool now = when == QLatin1String("loading") ||
                             (when == QLatin1String("finding") && m_started.elapsed() > 150) ||
                             (when == QLatin1String("reading") && control->progress > 0);
            if (now) {
                since_stop.start();
                control->cancelled = true;
            }
        });
        if (when == QLatin1String("before"))
            control->cancelled = true;
        if (when == QLatin1String("deadline"))
            control->deadline_ms = 400;
        m_started.start();
        poll.start();
        const LocalOcrResult result = worker.run(m_screen, control);
        poll.stop();
        QVERIFY(!result.text);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(int(result.stopped), stop);
        if (since_stop.isValid())
            QVERIFY2(since_stop.elapsed() < 500, qPrintable(QString::number(since_stop.elapsed())));

        // The engine is free again: a small picture is read at once, not after the rest of
        // the screen.
        QElapsedTimer next;
        next.start();
        QImage small(300, 40, QImage::Format_RGB32);
        small.fill(Qt::white);
        QPainter(&small).drawText(10, 25, QStringLiteral("hello world"));
        const LocalOcrResult after = worker.run(small, std::make_shared<OcrControl>());
        QVERIFY2(after.text, qPrintable(after.error));
        // How soon is only told by an optimised build: under the sanitizers the program's own
        // preparation of each part of the screen takes longer than a part's run.
        if (!kSanitized)
            QVERIFY2(next.elapsed() < free_ms, qPrintable(QString::number(next.elapsed())));
    }

    // Any shape and format of selection is read as well as a small one: nothing is shrunk
    // below what its text needs, and a very wide line is read in pieces.
    void reads_every_shape_and_format_data() {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QString>("text");
        const QString hello = QStringLiteral("Hello world, the quick brown fox");
        QTest::newRow("a selection")
            << line_picture(QSize(700, 100), QImage::Format_RGB32, Qt::white, hello, 16) << hello;
        QTest::newRow("a line across a 4K screen")
            << line_picture(QSize(3840, 28), QImage::Format_RGB32, Qt::white, kLogLine, 16)
            << kLogLine;
        QTest::newRow("a log line over two 4K screens")
            << line_picture(QSize(7680, 64), QImage::Format_RGB32, Qt::white,
                            kLogLine + QStringLiteral(" ") + kLogLine, 16)
            << kLogLine + QStringLiteral(" ") + kLogLine;
        QTest::newRow("a strip 20000 x 20")
            << line_picture(QSize(20000, 20), QImage::Format_RGB32, Qt::white, hello, 14, 9000)
            << hello;
        // Enough lines that they are read narrowed, as whole screens are.
        QString window;
        const QImage lines = screen_of_text(QSize(700, 1100), &window);
        QTest::newRow("a window of 50 lines") << lines << window.trimmed();
        QTest::newRow("alpha over black")
            << line_picture(QSize(700, 60), QImage::Format_ARGB32, QColor(0, 0, 0, 0), hello, 16)
            << hello;
        QTest::newRow("alpha over white") << line_picture(QSize(700, 60), QImage::Format_ARGB32,
                                                          QColor(255, 255, 255, 0), hello, 16)
                                          << hello;
        QTest::newRow("16 bits a channel")
            << line_picture(QSize(700, 60), QImage::Format_RGBA64, QColor(250, 250, 240), hello, 16)
            << hello;
    }

    void reads_every_shape_and_format() {
        QFETCH(QImage, picture);
        QFETCH(QString, text);
        PpOcr engine(model_files());
        const auto read = [&engine](const QImage& shown) {
            OcrControl control;
            const LocalOcrResult result = engine.recognise(shown, control);
            return result.text.value_or(QStringLiteral("(%1)").arg(result.error));
        };
        // Every character, in order; where the spaces fall is the layout's business.
        const QString got = bare(read(picture));
        if (got == bare(text))
            return;
        // Where the font renders so that some characters are misread anyway (Wine's stand-in
        // for DejaVu), the same words in selections 700 wide and as high must fare no better.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        const QFontMetrics metrics(font);
        // Regions as high as the picture up to that of a selection of a few lines: a taller
        // one holds nothing more, and under Wine each costs seconds.
        const int region_height = std::min(picture.height(), 100);
        QString in_regions;
        QString chunk;
        for (const QString& word : text.split(QLatin1Char(' '))) {
            if (!chunk.isEmpty() && metrics.horizontalAdvance(chunk + word) > 640) {
                in_regions += read(line_picture(QSize(700, region_height), QImage::Format_RGB32,
                                                Qt::white, chunk, 16));
                chunk.clear();
            }
            chunk += word + QLatin1Char(' ');
        }
        in_regions += read(
            line_picture(QSize(700, region_height), QImage::Format_RGB32, Qt::white, chunk, 16));
        const int errors = edit_distance(got, bare(text));
        const int region_errors = edit_distance(bare(in_regions), bare(text));
        // However the font misreads, most of the text is read: an engine that reads little or
        // nothing fails here, in selections as on the whole picture.
        QVERIFY2(errors * 5 <= int(bare(text).size()),
                 qPrintable(QStringLiteral("%1 errors in %2 characters: %3")
                                .arg(errors)
                                .arg(bare(text).size())
                                .arg(got)));
        // Wine's stand-in font draws a glyph differently at each place on the line, so the
        // same word is not the same picture there: 2 % of the characters may differ.
        const bool under_wine = qEnvironmentVariableIntValue("KESTRUNE_UNDER_WINE") == 1;
        const int slack = under_wine ? std::max(1, int(bare(text).size()) / 50) : 1;
        QVERIFY2(errors <= region_errors + slack,
                 qPrintable(QStringLiteral("%1 errors, %2 in small selections: %3")
                                .arg(errors)
                                .arg(region_errors)
                                .arg(got)));
    }

    // Pictures as users import them: turned, tagged, tilted, photographed. Each is the same
    // short notice, and reads as it does upright.
    void reads_pictures_as_a_viewer_shows_them_data() {
        QTest::addColumn<QByteArray>("file");
        const QImage notice = notice_picture();
        const auto png = [](const QImage& picture) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return bytes;
        };
        for (const int turn : {90, 180, 270}) {
            QTest::addRow("turned %d", turn) << png(notice.transformed(QTransform().rotate(turn)));
        }
        // Stored as the camera held it; the tag says how to show it.
        for (const auto& [tag, stored] : {std::pair{3, 180}, {6, 90}, {8, 270}}) {
            QTest::addRow("EXIF %d", tag) << kestrune::test::jpeg_with_orientation(
                notice.transformed(QTransform().rotate(stored)), tag);
        }
        for (const double tilt : {3.0, -8.0, 15.0})
            QTest::addRow("tilted %g", tilt) << png(tilted(notice, tilt));
        QTest::newRow("photographed") << photographed(notice);
    }

    void reads_pictures_as_a_viewer_shows_them() {
        QFETCH(QByteArray, file);
        QString why;
        const QImage picture = decoded_picture(file, &why);
        QVERIFY2(!picture.isNull(), qPrintable(why));
        PpOcr engine(model_files());
        OcrControl control;
        const LocalOcrResult result = engine.recognise(picture, control);
        QVERIFY2(result.text, qPrintable(result.error));
        const QString want = bare(kNotice.join(QString()));
        const QString got = bare(*result.text);
        // Near-exact: a character or two of a hundred may go (Wine's stand-in font).
        QVERIFY2(edit_distance(got, want) <= std::max(1, int(want.size()) / 50),
                 qPrintable(*result.text));
    }

    // A form's level lines with a stamp at a slant and a note on its side along the edge:
    // every line reads upright, the two apart after the form's, from the top.
    void reads_each_line_of_a_mixed_form_upright_data() {
        QTest::addColumn<double>("side");  // the note's turn: 90 clockwise, -90 the other way
        QTest::newRow("note turned clockwise") << 90.0;
        QTest::newRow("note turned the other way") << -90.0;
    }

    void reads_each_line_of_a_mixed_form_upright() {
        QFETCH(double, side);
        QImage form(700, 360, QImage::Format_RGB32);
        form.fill(Qt::white);
        QPainter painter(&form);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        for (int i = 0; i < kNotice.size(); ++i)
            painter.drawText(40, 60 + 40 * i, kNotice[int(i)]);
        painter.setPen(QColor(180, 20, 20));
        const auto drawn_turned = [&](QPointF at, double degrees, const QString& text) {
            painter.save();
            painter.translate(at);
            painter.rotate(degrees);
            painter.drawText(0, 0, text);
            painter.restore();
        };
        drawn_turned(QPointF(400, 300), -22, QStringLiteral("APPROVED BY MANAGER"));
        drawn_turned(side > 0 ? QPointF(655, 25) : QPointF(675, 200), side,
                     QStringLiteral("Printed 2026-11-03"));
        painter.end();
        PpOcr engine(model_files());
        OcrControl control;
        const LocalOcrResult result = engine.recognise(form, control);
        QVERIFY2(result.text, qPrintable(result.error));
        // Line by line, in this order; where the words' spaces fall is the layout's business
        // (Wine's stand-in font sets letters wider apart).
        const QStringList want = kNotice + QStringList{QStringLiteral("Printed 2026-11-03"),
                                                       QStringLiteral("APPROVED BY MANAGER")};
        const QStringList got = result.text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(got.size(), want.size());
        int errors = 0;
        for (qsizetype i = 0; i < want.size(); ++i)
            errors += edit_distance(bare(got[i]), bare(want[i]));
        QVERIFY2(errors <= 2, qPrintable(*result.text));
    }

    // Lines of each writing, told apart with no setting: 繁體 and Japanese read again with
    // their own data, exactly, punctuation included; simplified and English as before.
    void reads_each_writing_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reader");  // what the tooltip names; empty: the models
        QTest::newRow("繁體") << "Noto Sans CJK TC"
                              << "週末的城市圖書館比平時熱鬧許多，不少家長帶著孩子來參加。"
                              << "chi_tra";
        QTest::newRow("繁體 with English") << "Noto Sans CJK TC"
                                           << "這款軟體支援 Windows 與 macOS，下載後請先閱讀說明。"
                                           << "chi_tra";
        QTest::newRow("繁體 with a path and a file's name")
            << "Noto Sans CJK TC"
            << "位置：D:\\工作\\專案報告，檔案類型：Word 文件 (.docx)"
            << "chi_tra";
        QTest::newRow("日本語") << "Noto Sans CJK JP"
                                << "ネットワークに接続できません。設定を確認してください。"
                                << "jpn";
        QTest::newRow("日本語 with English") << "Noto Sans CJK JP"
                                             << "このアプリは Windows と macOS に対応しています。"
                                             << "jpn";
        QTest::newRow("日本語: katakana among figures")
            << "Noto Sans CJK JP"
            << "容量は 1.25 MB (1,312,768 バイト) です。"
            << "jpn";
        QTest::newRow("简体 as before")
            << "Noto Sans CJK SC"
            << "周末的城市图书馆比平时热闹许多，不少家长带着孩子来参加。"
            << "";
        QTest::newRow("English as before") << "DejaVu Sans"
                                           << "The quick brown fox jumps over it."
                                           << "";
    }

    void reads_each_writing() {
        QFETCH(QString, font);
        QFETCH(QString, line);
        QFETCH(QString, reader);
        // Under Wine the CJK families are not all there, nor, in the build tree, the language
        // data the Windows package carries (its own test checks they are in the package).
        if (!QFontDatabase::families().contains(font))
            QSKIP(qPrintable(font + QStringLiteral(" is not installed here")));
        if (!reader.isEmpty() && !TesseractLines(reader, QString()).available())
            QSKIP(qPrintable(reader + QStringLiteral(".traineddata is not installed here")));
        QImage picture(760, 60, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            QFont f(font);
            f.setPixelSize(18);
            painter.setFont(f);
            painter.setPen(QColor(25, 25, 25));
            painter.drawText(QRect(12, 0, 740, 60), Qt::AlignVCenter, line);
        }
        PpOcr engine(model_files());
        OcrControl control;
        const LocalOcrResult result = engine.recognise(picture, control);
        QVERIFY2(result.text, qPrintable(result.error));
        // Exactly, marks included; under Wine, whose stand-in fonts draw some characters
        // otherwise and set other blanks, a character may differ, and a bracket's width, which
        // the blank beside it tells.
        const bool under_wine = qEnvironmentVariableIntValue("KESTRUNE_UNDER_WINE") == 1;
        const auto narrow_brackets = [](QString text) {
            return text.replace(QStringLiteral("（"), QStringLiteral("("))
                .replace(QStringLiteral("）"), QStringLiteral(")"));
        };
        if (under_wine)
            QVERIFY2(edit_distance(narrow_brackets(bare(*result.text)),
                                   narrow_brackets(bare(line))) <= 1,
                     qPrintable(*result.text));
        else
            QCOMPARE(bare(*result.text), bare(line));
        if (reader.isEmpty())
            QVERIFY2(result.reader.isEmpty(), qPrintable(result.reader));
        else
            QVERIFY2(result.reader.contains(reader), qPrintable(result.reader));
    }

    // Characters set in columns, right to left: one column a line, in reading order; the
    // same characters turned by a quarter stay a turned page.
    void reads_columns_of_characters_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("繁體") << "Noto Serif CJK TC"
                              << QStringList{"春眠不覺曉", "處處聞啼鳥", "夜來風雨聲"};
        QTest::newRow("日本語") << "Noto Sans CJK JP"
                                << QStringList{"本日のおすすめ", "季節の野菜とスープ"};
    }

    void reads_columns_of_characters() {
#ifdef Q_OS_WIN
        QSKIP("the Windows build tells columns without the orientation data (character_turn)");
#endif
        QFETCH(QString, font);
        QFETCH(QStringList, columns);
        if (!QFontDatabase::families().contains(font))
            QSKIP(qPrintable(font + QStringLiteral(" is not installed here")));
        if (!QFileInfo::exists(
                QDir(default_tessdata_dir()).filePath(QStringLiteral("osd.traineddata"))))
            QSKIP("osd.traineddata is not installed here");
        constexpr int kPx = 24;
        constexpr int kPitch = 40;
        qsizetype longest = 0;
        for (const QString& c : columns)
            longest = std::max(longest, c.size());
        QImage page(40 + kPitch * int(columns.size()), 40 + kPx * int(longest),
                    QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            QFont f(font);
            f.setPixelSize(kPx);
            painter.setFont(f);
            painter.setPen(QColor(20, 20, 20));
            for (int c = 0; c < columns.size(); ++c) {
                const int x = page.width() - 20 - kPitch * (c + 1) + (kPitch - kPx) / 2;
                for (int i = 0; i < columns[c].size(); ++i)
                    painter.drawText(QRect(x, 20 + kPx * i, kPx, kPx), Qt::AlignCenter,
                                     columns[c].mid(i, 1));
            }
        }
        PpOcr engine(model_files());
        OcrControl control;
        const LocalOcrResult result = engine.recognise(page, control);
        QVERIFY2(result.text, qPrintable(result.error));
        const QString want = columns.join(QLatin1Char('\n')) + QLatin1Char('\n');
        QVERIFY2(edit_distance(*result.text, want) <= 1, qPrintable(*result.text));
    }

  private:
    static inline const QStringList kNotice{
        QStringLiteral("Notice to the residents of Maple Street:"),
        QStringLiteral("the water supply will be off on Tuesday"),
        QStringLiteral("from 9:00 to 15:30 while pipes are replaced.")};

    static QImage notice_picture() {
        QImage picture(560, 150, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(19);
        painter.setFont(font);
        painter.setPen(QColor(25, 25, 25));
        for (int i = 0; i < kNotice.size(); ++i)
            painter.drawText(24, 42 + 38 * i, kNotice[int(i)]);
        return picture;
    }

    // The notice tilted on a white page large enough to hold it, as a scanner sees it.
    static QImage tilted(const QImage& picture, double degrees) {
        const QTransform turn = QTransform().rotate(degrees);
        const QRect bounds = turn.mapRect(QRectF(picture.rect())).toAlignedRect();
        QImage page(bounds.size() + QSize(40, 40), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(turn * QTransform::fromTranslate(20 - bounds.x(), 20 - bounds.y()));
        painter.drawImage(0, 0, picture);
        return page;
    }

    // The notice on a table, taken from a little to the left at 2400 x 1800: the page's far
    // edge shorter, light falling off toward the bottom, sensor noise, a camera's JPEG.
    static QByteArray photographed(const QImage& notice) {
        QImage photo(2400, 1800, QImage::Format_RGB32);
        photo.fill(QColor(96, 84, 72));
        QTransform perspective;
        const QPolygonF page{QPointF(0, 0), QPointF(notice.width(), 0),
                             QPointF(notice.width(), notice.height()), QPointF(0, notice.height())};
        const QPolygonF seen{QPointF(420, 560), QPointF(2000, 500), QPointF(2060, 1300),
                             QPointF(360, 1240)};
        if (!QTransform::quadToQuad(page, seen, perspective))
            qFatal("no perspective maps the page");
        {
            QPainter painter(&photo);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(perspective);
            painter.drawImage(0, 0, notice);
            painter.resetTransform();
            QLinearGradient light(0, 0, 0, photo.height());
            light.setColorAt(0, QColor(255, 255, 255));
            light.setColorAt(1, QColor(150, 150, 150));
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.fillRect(photo.rect(), light);
        }
        QRandomGenerator noise(7);
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                const int n = int(noise.bounded(25)) - 12;
                line[x] = qRgb(std::clamp(qRed(line[x]) + n, 0, 255),
                               std::clamp(qGreen(line[x]) + n, 0, 255),
                               std::clamp(qBlue(line[x]) + n, 0, 255));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 85);
        return bytes;
    }

    QImage m_screen;
    QElapsedTimer m_started;
};

QTEST_MAIN(LocalEngineTest)
#include "test_local_engine.moc"
