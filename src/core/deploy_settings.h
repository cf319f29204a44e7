#pragma once

#include <optional>

#include "core/credentials.h"

#include <QString>
#include <QUrl>

namespace kestrune {

// Which engine reads text: the Baidu service, the local engine, or (Auto) the service when
// its OCR keys are usable and the local engine otherwise.
enum class OcrEngine { Auto, Baidu, Local };

// "auto", "baidu" or "local"; nothing for any other text.
std::optional<OcrEngine> ocr_engine_from_text(const QString& text);
// The word ocr_engine_from_text() reads back as `engine`.
QString ocr_engine_text(OcrEngine engine);

// Values fixed when the program is built or installed, never typed by the user.
struct DeploySettings {
    QString api_host;  // host[:port]; always reached over HTTPS
    QString manifest_url;
    QString download_url;
    QString tutorial_url;
    CredentialPair ocr_default;
    CredentialPair translate_default;
    QString ca_file;  // extra trusted CA certificates (PEM), or empty
    OcrEngine ocr_engine = OcrEngine::Auto;
    QString local_ocr_languages;  // Tesseract language names joined with "+"
    QString tessdata_dir;         // empty: where the platform keeps the language data
    // The local engine's models and their runtime; empty: beside the program or where the
    // package put them. Where no runtime is found, Tesseract reads.
    QString ocr_models_dir;

    static DeploySettings compiled_defaults();

    // https://api_host/path
    QUrl api_url(const QString& path) const;

    // The token address of both Baidu services:
    // /oauth/2.0/token?grant_type=client_credentials&client_id=…&client_secret=…, the key
    // values percent-encoded so that no value can add or change a parameter.
    QUrl token_url(const CredentialPair& keys) const;
};

inline constexpr auto kDeployFileName = "deploy.ini";

// Whether text goes to the local engine: always for Local, never for Baidu; for Auto when
// the OCR keys are not usable, that is, when the key file was not read at start-up and the
// deployment's default OCR pair lacks a half.
bool use_local_ocr(const DeploySettings& settings, bool keys_from_file);

// `base` (the compiled-in defaults unless given), overridden key by key by section [deploy]
// of `ini_path` when that file exists. A file that cannot be used is reported in one
// diagnostic line and `base` serves.
DeploySettings load_deploy_settings(const QString& ini_path);
DeploySettings load_deploy_settings(const QString& ini_path, const DeploySettings& base);

// The system-wide deploy.ini of an installed program on Linux (in the install prefix's
// configuration folder), or empty where there is none.
QString system_deploy_file();

}  // namespace kestrune
