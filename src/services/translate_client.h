#pragma once

#include "core/credentials.h"
#include "core/deploy_settings.h"
#include "core/web_client.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrune {

inline constexpr int kTranslateTimeoutMs = 15000;

// The translation request's body, one line of pure ASCII:
// {"from": "auto", "to": "auto", "q": "…"} with JSON's two-character escapes for
// \" \\ \b \f \n \r \t, \uXXXX (lower-case hex, UTF-16 units) for every other character
// outside U+0020..U+007E, and the slash plain.
QByteArray translation_body(const QString& text);

// POST /oauth/2.0/token?grant_type=client_credentials&client_id=…&client_secret=…, key
// values percent-encoded, empty body, no header of the program's own.
HttpRequest translate_token_request(const DeploySettings& settings, const CredentialPair& keys);

// The `access_token` of a token answer, whatever its status.
std::optional<QString> translate_token(const HttpResponse& answer);

// POST /rpc/2.0/mt/texttrans/v1?access_token=TOKEN, JSON in and out.
HttpRequest translation_request(const DeploySettings& settings, const QString& token,
                                const QString& text);

// The `dst` of result.trans_result in order, each followed by a line feed; nothing when the
// answer lacks any of them. The status does not count, only the members.
std::optional<QString> translated_text(const HttpResponse& answer);

}  // namespace kestrune
