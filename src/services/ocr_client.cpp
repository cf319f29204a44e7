/*
 * Turns a picture into text through two web calls: a token is fetched with the key pair, then the
 * picture is posted with that token. recognise_image() drives the exchange, while the other
 * functions build one request or read one reply without touching the network. A cancelled or
 * unreachable fetch ends the exchange early; other failures become the text, or the empty text,
 * that the reply readers choose. No state is kept between calls, so each recognition asks for its
 * own token.
 */
#include "services/ocr_client.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace kestrune {

HttpRequest ocr_token_request(const DeploySettings& settings, const CredentialPair& keys) {
    HttpRequest request;
    request.method = "GET";
    request.url = settings.token_url(keys);
    request.timeout_ms = kOcrTimeoutMs;
    return request;
}

std::optional<QString> parse_token_reply(const HttpResponse& reply) {
    if (!reply.arrived || reply.status >= 400) {
        return std::nullopt;
    }
    // Bytes that are not JSON give a null document, whose object() is empty and whose member is
    // then undefined, so the single check below covers broken JSON as well.
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    const QJsonValue token = doc.object().value(QStringLiteral("access_token"));
    if (!doc.isObject() || !token.isString()) {
        return std::nullopt;
    }
    return token.toString();
}

QByteArray ocr_form_body(const QByteArray& image) {
    // Base64 text needs only its three non-alphanumeric characters escaped; doing just that
    // into one buffer of the final size keeps a multi-megabyte picture from being copied and
    // scanned again and again.
    const QByteArray base64 = image.toBase64();
    // Each hit grows from one byte to three, hence the two extra bytes per hit in the size below.
    // The single byte 0xFF is "/w==" in Base64: three hits, so the body takes 6 + 4 + 6 = 16
    // bytes, image=%2Fw%3D%3D.
    qsizetype escaped = 0;
    for (const char c : base64) {
        escaped += (c == '+' || c == '/' || c == '=') ? 1 : 0;
    }
    static constexpr char kName[] = "image=";
    // The buffer starts uninitialised and the loop writes without bounds checks, so the characters
    // escaped there must be exactly those counted above.
    QByteArray body(qsizetype(sizeof kName - 1) + base64.size() + 2 * escaped, Qt::Uninitialized);
    char* out = std::copy(kName, kName + sizeof kName - 1, body.data());
    for (const char c : base64) {
        const char* code = c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : nullptr;
        if (code) {
            out = std::copy(code, code + 3, out);
        } else {
            *out++ = c;
        }
    }
    return body;
}

HttpRequest ocr_recognition_request(const DeploySettings& settings, const QString& token,
                                    const QByteArray& image) {
    HttpRequest request;
    request.method = "POST";
    QUrl url = settings.api_url(QStringLiteral("/rest/2.0/ocr/v1/general_basic"));
    url.setQuery(QStringLiteral("access_token=") + token, QUrl::TolerantMode);
    request.url = url;
    request.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    request.body = ocr_form_body(image);
    request.timeout_ms = kOcrTimeoutMs;
    request.deadline_ms = kServiceDeadlineMs;
    request.max_reply_bytes = kServiceReplyBytes;
    return request;
}

QString ocr_reply_text(const HttpResponse& reply) {
    if (!reply.arrived) {
        return kServiceError;
    }
    // Tested before parsing, so a JSON error body sent with such a status is not looked at.
    if (reply.status >= 400) {
        return QString();
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return kServiceError;
    }
    const QJsonValue result = doc.object().value(QStringLiteral("words_result"));
    // An object without words_result, such as an error report sent with status 200, ends here: a
    // missing member is undefined, not an array.
    if (!result.isArray()) {
        return kServiceError;
    }
    const QJsonArray lines = result.toArray();
    if (lines.isEmpty()) {
        return kOcrUnrecognisable;
    }
    QString text;
    for (const QJsonValue& line : lines) {
        const QJsonValue words = line.toObject().value(QStringLiteral("words"));
        // One malformed line drops the whole reading, lines already gathered included, so a
        // partial result does not pass for a full one.
        if (!line.isObject() || !words.isString()) {
            return kServiceError;
        }
        text += words.toString();
        text += QLatin1Char('\n');
    }
    return text;
}

namespace {

// What a reply that did not arrive makes of the reading; nothing for one that did.
std::optional<OcrServiceReading> failed_reading(const HttpResponse& reply) {
    if (reply.arrived) {
        return std::nullopt;
    }
    // Cancellation comes first, so a reply carrying both flags shows no error text.
    if (reply.cancelled) {
        return OcrServiceReading{ServiceOutcome::Cancelled, QString()};
    }
    if (reply.unreachable) {
        return OcrServiceReading{ServiceOutcome::Unreachable, kServiceError};
    }
    // Any other failure goes on to the reply readers, which turn a reply that did not arrive into
    // kServiceError with the outcome Done.
    return std::nullopt;
}

}  // namespace

OcrServiceReading recognise_image(WebPort& web, const DeploySettings& settings,
                                  const CredentialPair& keys, const QByteArray& image,
                                  const std::shared_ptr<std::atomic<bool>>& cancel) {
    HttpRequest token_request = ocr_token_request(settings, keys);
    token_request.cancel = cancel;
    const HttpResponse token_reply = web.fetch(token_request);
    // Must precede the parsing: parse_token_reply() gives the same nothing for a cancelled call as
    // for a bad answer.
    if (auto failed = failed_reading(token_reply)) {
        return *failed;
    }
    const std::optional<QString> token = parse_token_reply(token_reply);
    if (!token) {
        return OcrServiceReading{ServiceOutcome::Done, kServiceError};
    }
    HttpRequest recognition = ocr_recognition_request(settings, *token, image);
    // Both requests share one flag, so setting it between the two fetches still shows in the
    // second.
    recognition.cancel = cancel;
    const HttpResponse reply = web.fetch(recognition);
    if (auto failed = failed_reading(reply)) {
        return *failed;
    }
    return OcrServiceReading{ServiceOutcome::Done, ocr_reply_text(reply)};
}

}  // namespace kestrune
