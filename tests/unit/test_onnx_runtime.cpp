// The runtime loader against what it may meet: no library, a library that is not the
// runtime, and the real runtime with the real models (when the build fetched them).

#include "ocr/line_reader.h"
#include "ocr/onnx_api.h"
#include "ocr/onnx_runtime.h"
#include "ocr/pp_ocr.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace kestrune;

namespace {

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class OnnxRuntimeTest : public QObject {
    Q_OBJECT
  private slots:
    void runtime_problems_named_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("says");
        QTest::newRow("no such file")
            << QDir::temp().filePath(QStringLiteral("no-such-runtime.lib")) << "cannot load";
#ifdef _WIN32
        QTest::newRow("not the runtime") << QStringLiteral("kernel32.dll") << "OrtGetApiBase";
#else
        QTest::newRow("not the runtime") << QStringLiteral("libm.so.6") << "OrtGetApiBase";
#endif
    }

    void runtime_problems_named() {
        QFETCH(QString, library);
        QFETCH(QString, says);
        QString error;
        QVERIFY(!OnnxModel::runtime_usable(library, &error));
        QVERIFY2(error.contains(says), qPrintable(error));
        // A second ask gives the same answer, not a crash on what the first left.
        QString again;
        QVERIFY(!OnnxModel::load(library, QByteArray("x"), &again));
        QCOMPARE(again, error);
    }

    // A runtime that refuses one thread a run, or one arena for all its sessions, is still
    // used, and the diagnostics say why it is slow; the stand-in then makes no session, and
    // that is the error.
    void a_refused_thread_setting_is_told() {
        const QString stand_in = QStringLiteral(KESTRUNE_STAND_IN_RUNTIME);
        QString error;
        QVERIFY2(OnnxModel::runtime_usable(stand_in, &error), qPrintable(error));
        QVERIFY(!ort::load_runtime(stand_in, &error)->shared_arena);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "refused one thread a run \\(thread control not built in\\)")));
        QVERIFY(!OnnxModel::load(stand_in, QByteArray("x"), &error));
        QVERIFY2(error.contains(QStringLiteral("stand-in: no session")), qPrintable(error));
    }

    // The real runtime: a model's output read in full, a damaged model refused, and a
    // dictionary that does not belong to the reader refused rather than misread.
    void real_runtime_and_models() {
        const PpOcrFiles files = default_pp_ocr_files(QStringLiteral(KESTRUNE_TEST_MODELS_DIR));
        if (!QFile::exists(files.runtime) || !QFile::exists(files.recognition)) {
            QSKIP("the build has no models (KESTRUNE_FETCH_OCR_MODELS=OFF)");
        }
        QString error;
        QVERIFY(!OnnxModel::load(files.runtime, QByteArray("not a model"), &error));
        QVERIFY(!error.isEmpty());
        // The runtime the program ships takes the one arena its models share.
        const ort::Runtime* runtime = ort::load_runtime(files.runtime, &error);
        QVERIFY2(runtime != nullptr && runtime->shared_arena, qPrintable(error));

        error.clear();
        const std::unique_ptr<OnnxModel> detection =
            OnnxModel::load(files.runtime, file_bytes(files.detection), &error);
        QVERIFY2(detection, qPrintable(error));
        Tensor input{{1, 3, 64, 96}, std::vector<float>(size_t(3) * 64 * 96, 0.5F)};
        Tensor output;
        QVERIFY2(detection->run(input, &output, &error), qPrintable(error));
        QCOMPARE(output.shape, (std::vector<int64_t>{1, 1, 64, 96}));
        QCOMPARE(output.data.size(), size_t(64 * 96));

        const std::unique_ptr<OnnxModel> recognition =
            OnnxModel::load(files.runtime, file_bytes(files.recognition), &error);
        QVERIFY2(recognition, qPrintable(error));
        QImage line(120, 30, QImage::Format_RGB888);
        line.fill(Qt::white);
        ReadLine read;
        QVERIFY(!read_line(*recognition, QStringList{QStringLiteral("a")}, line, line.rect(), &read,
                           &error));
        QVERIFY2(error.contains(QStringLiteral("classes")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(OnnxRuntimeTest)
#include "test_onnx_runtime.moc"
