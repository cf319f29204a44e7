/*
 * Builds the two requests of a translation and reads their answers, leaving the sending to the
 * caller. The order is the token request, translate_token() on its answer, translation_request()
 * with that token and the text, then translated_text() on the second answer. Both readers return
 * nothing for an unusable answer, so the wording of an error is the caller's matter.
 */
#include "services/translate_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace kestrune {

namespace {

void append_escaped(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\b':
                out += "\\b";
                break;
            case u'\f':
                out += "\\f";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            default:
                // The quote and the backslash lie in this range too, but the cases above have
                // already taken them.
                if (u >= 0x20 && u <= 0x7e) {
                    out += static_cast<char>(u);
                } else {
                    out += "\\u";
                    // Four hex digits, highest first and with leading zeros, because JSON accepts
                    // no shorter form: U+00E9 gives 0, 0, e, 9.
                    out += hex[(u >> 12) & 0xf];
                    out += hex[(u >> 8) & 0xf];
                    out += hex[(u >> 4) & 0xf];
                    out += hex[u & 0xf];
                }
        }
    }
}

}  // namespace

QByteArray translation_body(const QString& text) {
    // The literal stops inside the open string of `q`, so whatever follows must be escaped until
    // the closing quote is added.
    QByteArray body = R"({"from": "auto", "to": "auto", "q": ")";
    append_escaped(body, text);
    body += "\"}";
    return body;
}

HttpRequest translate_token_request(const DeploySettings& settings, const CredentialPair& keys) {
    HttpRequest request;
    request.method = "POST";
    request.url = settings.token_url(keys);
    request.timeout_ms = kTranslateTimeoutMs;
    return request;
}

std::optional<QString> translate_token(const HttpResponse& answer) {
    if (!answer.arrived) {
        return std::nullopt;
    }
    // A body that is not a JSON object reads as an empty one, so the token is undefined and fails
    // the check below.
    const QJsonValue token =
        QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("access_token"));
    if (!token.isString()) {
        return std::nullopt;
    }
    return token.toString();
}

HttpRequest translation_request(const DeploySettings& settings, const QString& token,
                                const QString& text) {
    HttpRequest request;
    request.method = "POST";
    QUrl url = settings.api_url(QStringLiteral("/rpc/2.0/mt/texttrans/v1"));
    url.setQuery(QStringLiteral("access_token=") + token, QUrl::TolerantMode);
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = translation_body(text);
    request.timeout_ms = kTranslateTimeoutMs;
    request.deadline_ms = kServiceDeadlineMs;
    request.max_reply_bytes = kServiceReplyBytes;
    return request;
}

std::optional<QString> translated_text(const HttpResponse& answer) {
    if (!answer.arrived) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonValue result = doc.object().value(QStringLiteral("result"));
    // toObject() on a missing or wrongly typed `result` gives an empty object, so both members can
    // be fetched first and checked together.
    const QJsonValue list = result.toObject().value(QStringLiteral("trans_result"));
    if (!result.isObject() || !list.isArray()) {
        return std::nullopt;
    }
    QString text;
    // An empty array passes the checks and gives an empty string, which a caller can tell from
    // nothing.
    for (const QJsonValue& entry : list.toArray()) {
        const QJsonValue dst = entry.toObject().value(QStringLiteral("dst"));
        if (!entry.isObject() || !dst.isString()) {
            // Text gathered from earlier entries is dropped too, so a partial translation is not
            // returned.
            return std::nullopt;
        }
        text += dst.toString();
        text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace kestrune
