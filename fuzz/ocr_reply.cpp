// The two replies of the OCR service: the token reply and the recognition reply.
//
// The first byte picks the form of the rest. Raw: one flag byte (bit 0: a status line
// arrived), the status as a signed 16-bit number, and the body as it comes. Built: the bytes
// describe a reply, which is written as JSON, so that the exact text the pane must get is
// known and the member walk is checked, not only the JSON reader.

#include "fuzz_support.h"

#include "services/ocr_client.h"

#include <nlohmann/json.hpp>

#include <string>

using kestrune::HttpResponse;
using kestrune::kOcrUnrecognisable;
using kestrune::kServiceError;
using kestrune_fuzz::Input;

namespace {

std::string short_text(Input& in) {
    return QString::fromUtf8(in.bytes(in.byte() % 24)).toStdString();
}

void check_raw(Input& in) {
    HttpResponse reply;
    reply.arrived = (in.byte() & 1) != 0;
    reply.status = static_cast<std::int16_t>(in.u16());
    reply.body = in.rest();

    const std::optional<QString> token = kestrune::parse_token_reply(reply);
    const QString text = kestrune::ocr_reply_text(reply);
    if (!reply.arrived) {
        FUZZ_CHECK(!token);
        FUZZ_CHECK(text == kServiceError);
        return;
    }
    if (reply.status >= 400) {
        FUZZ_CHECK(!token);
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    // Below 400 the status does not count.
    HttpResponse ok = reply;
    ok.status = 200;
    FUZZ_CHECK(kestrune::parse_token_reply(ok) == token);
    FUZZ_CHECK(kestrune::ocr_reply_text(ok) == text);
    // The pane gets one of the two fixed texts or recognised lines, each ending in a line feed.
    FUZZ_CHECK(text == kServiceError || text == kOcrUnrecognisable ||
               (!text.isEmpty() && text.endsWith(QLatin1Char('\n'))));
}

void check_built(Input& in) {
    HttpResponse reply;
    reply.arrived = true;
    reply.status = 100 + in.byte() * 2;  // 100 to 610
    const int indent = in.byte() % 3 - 1;
    const bool ascii = (in.byte() & 1) != 0;

    // Token reply.
    nlohmann::json token_doc = nlohmann::json::object();
    const std::string token = short_text(in);
    std::optional<QString> want_token;
    switch (in.byte() % 5) {
        case 0:
            token_doc["access_token"] = token;
            want_token = QString::fromStdString(token);
            break;
        case 1:
            token_doc["access_token"] = token.size();  // a number is no token
            break;
        case 2:
            token_doc["error"] = "invalid_client";
            break;
        case 3:
            token_doc = nlohmann::json::array({{{"access_token", token}}});
            break;
        default:
            token_doc["access_token"] = nullptr;
            break;
    }
    if (token_doc.is_object()) {
        token_doc["expires_in"] = 2592000;
        token_doc["scope"] = short_text(in);
    }
    reply.body = QByteArray::fromStdString(token_doc.dump(indent, ' ', ascii));
    if (reply.status >= 400) {
        want_token.reset();
    }
    FUZZ_CHECK(kestrune::parse_token_reply(reply) == want_token);

    // Recognition reply.
    nlohmann::json doc = nlohmann::json::object();
    doc["log_id"] = in.u16();
    nlohmann::json lines = nlohmann::json::array();
    QString want;
    bool broken = false;
    const int count = in.byte() % 8;
    for (int i = 0; i < count; ++i) {
        const std::string words = short_text(in);
        switch (in.byte() % 8) {
            case 0:
                lines.push_back(words);  // a line that is no object
                broken = true;
                break;
            case 1:
                lines.push_back({{"words", static_cast<int>(words.size())}});
                broken = true;
                break;
            case 2:
                lines.push_back({{"location", {{"top", 1}}}});
                broken = true;
                break;
            default:
                lines.push_back({{"words", words}, {"location", {{"left", i}}}});
                want += QString::fromStdString(words) + QLatin1Char('\n');
                break;
        }
    }
    switch (in.byte() % 6) {
        case 0:
            break;  // no words_result at all
        case 1:
            doc["words_result"] = lines.dump();  // text, not an array
            break;
        default:
            doc["words_result"] = lines;
            doc["words_result_num"] = lines.size();
            break;
    }
    reply.body = QByteArray::fromStdString(doc.dump(indent, ' ', ascii));

    QString expected;
    if (reply.status >= 400) {
        expected = QString();
    } else if (!doc.contains("words_result") || !doc["words_result"].is_array()) {
        expected = kServiceError;
    } else if (lines.empty()) {
        expected = kOcrUnrecognisable;
    } else if (broken) {
        expected = kServiceError;
    } else {
        expected = want;
    }
    FUZZ_CHECK(kestrune::ocr_reply_text(reply) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    if ((in.byte() & 1) == 0) {
        check_raw(in);
    } else {
        check_built(in);
    }
    return 0;
}
