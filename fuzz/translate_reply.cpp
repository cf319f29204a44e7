// The two answers of the translation service: the token answer and the translation answer.
//
// The first byte picks the form of the rest, as in the OCR reply target. Raw: one flag byte
// (bit 0: a status line arrived), the status as a signed 16-bit number, and the body. Built:
// the bytes describe an answer, written as JSON, whose exact translated text is known.

#include "fuzz_support.h"

#include "services/translate_client.h"

#include <nlohmann/json.hpp>

#include <string>

using kestrune::HttpResponse;
using kestrune_fuzz::Input;

namespace {

std::string short_text(Input& in) {
    return QString::fromUtf8(in.bytes(in.byte() % 24)).toStdString();
}

// The status never counts: the answer is judged by its members alone.
void check_status_free(HttpResponse answer) {
    const auto token = kestrune::translate_token(answer);
    const auto text = kestrune::translated_text(answer);
    for (const int status : {200, 400, 500, -1}) {
        answer.status = status;
        FUZZ_CHECK(kestrune::translate_token(answer) == token);
        FUZZ_CHECK(kestrune::translated_text(answer) == text);
    }
}

void check_raw(Input& in) {
    HttpResponse answer;
    answer.arrived = (in.byte() & 1) != 0;
    answer.status = static_cast<std::int16_t>(in.u16());
    answer.body = in.rest();

    const auto token = kestrune::translate_token(answer);
    const auto text = kestrune::translated_text(answer);
    if (!answer.arrived) {
        FUZZ_CHECK(!token);
        FUZZ_CHECK(!text);
        return;
    }
    check_status_free(answer);
    // Each dst is followed by a line feed, so a translation is empty or ends in one.
    FUZZ_CHECK(!text || text->isEmpty() || text->endsWith(QLatin1Char('\n')));
}

void check_built(Input& in) {
    HttpResponse answer;
    answer.arrived = true;
    answer.status = 100 + in.byte() * 2;
    const int indent = in.byte() % 3 - 1;
    const bool ascii = (in.byte() & 1) != 0;

    // Token answer.
    nlohmann::json token_doc = nlohmann::json::object();
    const std::string token = short_text(in);
    std::optional<QString> want_token;
    switch (in.byte() % 4) {
        case 0:
            token_doc["access_token"] = token;
            want_token = QString::fromStdString(token);
            break;
        case 1:
            token_doc["access_token"] = {token};  // an array is no token
            break;
        case 2:
            token_doc["error_description"] = "unknown client id";
            break;
        default:
            token_doc = nlohmann::json::array({{{"access_token", token}}});
            break;
    }
    if (token_doc.is_object()) {
        token_doc["expires_in"] = 2592000;
    }
    answer.body = QByteArray::fromStdString(token_doc.dump(indent, ' ', ascii));
    FUZZ_CHECK(kestrune::translate_token(answer) == want_token);
    check_status_free(answer);

    // Translation answer.
    nlohmann::json list = nlohmann::json::array();
    QString want;
    bool broken = false;
    const int count = in.byte() % 8;
    for (int i = 0; i < count; ++i) {
        const std::string src = short_text(in);
        const std::string dst = short_text(in);
        switch (in.byte() % 8) {
            case 0:
                list.push_back(dst);  // an entry that is no object
                broken = true;
                break;
            case 1:
                list.push_back({{"src", src}});
                broken = true;
                break;
            case 2:
                list.push_back({{"src", src}, {"dst", nullptr}});
                broken = true;
                break;
            default:
                list.push_back({{"src", src}, {"dst", dst}});
                want += QString::fromStdString(dst) + QLatin1Char('\n');
                break;
        }
    }
    nlohmann::json doc = nlohmann::json::object();
    doc["log_id"] = in.u16();
    std::optional<QString> expected;
    switch (in.byte() % 8) {
        case 0:
            doc["error_code"] = 110;  // no result at all
            break;
        case 1:
            doc["result"] = list;  // result is no object
            break;
        case 2:
            doc["result"] = {{"from", "en"}, {"to", "zh"}};  // no trans_result
            break;
        case 3:
            doc["result"] = {{"trans_result", list.dump()}};  // text, not a list
            break;
        default:
            doc["result"] = {{"from", "en"}, {"to", "zh"}, {"trans_result", list}};
            if (!broken) {
                expected = want;
            }
            break;
    }
    answer.body = QByteArray::fromStdString(doc.dump(indent, ' ', ascii));
    FUZZ_CHECK(kestrune::translated_text(answer) == expected);
    check_status_free(answer);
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
