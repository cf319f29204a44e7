#pragma once

#include "core/credentials.h"
#include "core/deploy_settings.h"
#include "core/web_client.h"
#include "ocr/engine.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace kestrune {

inline const QString kServiceError = QStringLiteral("网络连接错误或百度api错误");
// The status bar's note when the local engine read in place of a service out of reach.
inline const QString kServiceUnreachableNote =
    QStringLiteral("无法连接百度文字识别服务，已改用本机识别。");

// Limit for connecting and for each wait for data, on both requests of a recognition.
inline constexpr int kOcrTimeoutMs = 15000;

// GET /oauth/2.0/token?grant_type=client_credentials&client_id=…&client_secret=… with the
// key values percent-encoded, so that no value can add or change a parameter.
HttpRequest ocr_token_request(const DeploySettings& settings, const CredentialPair& keys);

// The token of a token reply: its status below 400 and a JSON object holding the text member
// `access_token`.
std::optional<QString> parse_token_reply(const HttpResponse& reply);

// The form body "image=" + the image's Base64 text, form-encoded (+ / = as %2B %2F %3D).
QByteArray ocr_form_body(const QByteArray& image);

// POST /rest/2.0/ocr/v1/general_basic?access_token=TOKEN with the form body.
HttpRequest ocr_recognition_request(const DeploySettings& settings, const QString& token,
                                    const QByteArray& image);

// What a recognition reply puts into the main pane: the `words` of `words_result`, each
// followed by a line feed; "无法识别图片。" for an empty array; nothing for a status of 400
// or above; the service error text for anything else.
QString ocr_reply_text(const HttpResponse& reply);

enum class ServiceOutcome {
    Done,         // the service answered, or failed in a way that says so in the text
    Unreachable,  // the service could not be reached (see HttpResponse::unreachable)
    Cancelled,    // the request's cancel flag stopped it
};

struct OcrServiceReading {
    ServiceOutcome outcome = ServiceOutcome::Done;
    // The text for the pane: as ocr_reply_text(), or kServiceError when the token did not
    // come or the service could not be reached; empty when cancelled.
    QString text;
};

// The whole exchange: token, recognition, and the text for the pane. Both requests carry
// `cancel` when given.
OcrServiceReading recognise_image(WebPort& web, const DeploySettings& settings,
                                  const CredentialPair& keys, const QByteArray& image,
                                  const std::shared_ptr<std::atomic<bool>>& cancel = {});

}  // namespace kestrune
