#include "ocr/local_engine.h"

#include "ocr/pp_ocr.h"
#include "ocr/tesseract_engine.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <utility>

#ifndef KESTRUNE_BUILT_WITH_MODELS
#define KESTRUNE_BUILT_WITH_MODELS 0
#endif

namespace kestrune {

namespace {

// The models where their runtime loads; where it does not (on Windows, a machine without the
// Visual C++ runtime it needs), Tesseract, and the user is told once what would bring the
// models back.
class ModelsOrTesseract final : public TextEngine {
  public:
    ModelsOrTesseract(PpOcrFiles files, QString languages, QString tessdata_dir,
                      LocalLanguage writing)
        : m_models(std::make_unique<PpOcr>(std::move(files), writing, tessdata_dir)),
          m_languages(std::move(languages)),
          m_tessdata_dir(std::move(tessdata_dir)) {
        m_active = m_models.get();
    }

    LocalOcrResult recognise(const QImage& picture, OcrControl& control) override {
        if (!m_tesseract) {
            LocalOcrResult result = m_models->recognise(picture, control);
            if (!m_models->runtime_unusable())
                return result;
            fall_back(result.error);
        }
        LocalOcrResult result = m_tesseract->recognise(picture, control);
        result.notice = std::exchange(m_notice, QString());
        return result;
    }

    void interrupt() override {
        if (TextEngine* active = m_active.load())
            active->interrupt();
    }

    void warm_up() override {
        if (!m_tesseract) {
            m_models->warm_up();
            if (!m_models->runtime_unusable())
                return;
            QString why;
            m_models->load(&why);
            fall_back(why);
        }
        m_tesseract->warm_up();
    }

  private:
    void fall_back(const QString& why) {
        m_notice = why + QStringLiteral("\n在此之前，本程序改用 Tesseract 识别文字，准确度较低。");
        m_tesseract = std::make_unique<TesseractEngine>(m_languages, m_tessdata_dir);
        // The models' engine stays: interrupt() may be reaching it from another thread.
        m_active = m_tesseract.get();
    }

    std::unique_ptr<PpOcr> m_models;
    std::unique_ptr<TesseractEngine> m_tesseract;  // made when the models cannot serve
    // The engine in use, for interrupt() from another thread.
    std::atomic<TextEngine*> m_active{nullptr};
    QString m_languages;
    QString m_tessdata_dir;
    QString m_notice;
};

// Tesseract where the build's models should be and are not: the user learns it once, with the
// first text read, for at some twenty times the errors it is no silent choice.
class TesseractInsteadOfModels final : public TextEngine {
  public:
    TesseractInsteadOfModels(const QString& missing, const QString& languages,
                             const QString& tessdata_dir)
        : m_tesseract(languages, tessdata_dir),
          m_notice(QStringLiteral("没有找到本地识别模型（%1）。本程序改用 Tesseract 识别文字，"
                                  "准确度较低；请重新安装本程序。")
                       .arg(QDir::toNativeSeparators(missing))) {}

    LocalOcrResult recognise(const QImage& picture, OcrControl& control) override {
        LocalOcrResult result = m_tesseract.recognise(picture, control);
        if (result.text)
            result.notice = std::exchange(m_notice, QString());
        return result;
    }
    void interrupt() override { m_tesseract.interrupt(); }
    void warm_up() override { m_tesseract.warm_up(); }

  private:
    TesseractEngine m_tesseract;
    QString m_notice;
};

}  // namespace

std::unique_ptr<TextEngine> make_local_engine(const QString& languages, const QString& tessdata_dir,
                                              const QString& models_dir, LocalLanguage writing) {
    return make_local_engine(languages, tessdata_dir, models_dir, KESTRUNE_BUILT_WITH_MODELS != 0,
                             writing);
}

std::unique_ptr<TextEngine> make_local_engine(const QString& languages, const QString& tessdata_dir,
                                              const QString& models_dir, bool models_expected,
                                              LocalLanguage writing) {
    PpOcrFiles files = default_pp_ocr_files(models_dir);
    if (QFileInfo::exists(files.runtime))
        return std::make_unique<ModelsOrTesseract>(std::move(files), languages, tessdata_dir,
                                                   writing);
    if (models_expected)
        return std::make_unique<TesseractInsteadOfModels>(files.runtime, languages, tessdata_dir);
    return std::make_unique<TesseractEngine>(languages, tessdata_dir);
}

}  // namespace kestrune
