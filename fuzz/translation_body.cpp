// The translation request's body for any text: one line of printable ASCII, the three
// members, and the text back exactly when the escapes are undone.

#include "fuzz_support.h"

#include "services/translate_client.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <cstring>
#include <map>
#include <string>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;  // upper-case hex is not the documented form
}

// Reads a JSON string at `at` (on its opening quote) in the one form the body may use: plain
// characters only from U+0020..U+007E, the two-character escapes for the seven characters
// that have them, and \u with four lower-case hex digits for every other UTF-16 unit and
// for nothing else. The decoded units go to `out`; false on any other form.
bool read_string(const QByteArray& body, qsizetype& at, QString* out) {
    if (at >= body.size() || body[at] != '"') {
        return false;
    }
    ++at;
    while (at < body.size()) {
        const char c = body[at++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            out->append(QLatin1Char(c));  // printable ASCII was checked beforehand
            continue;
        }
        if (at >= body.size()) {
            return false;
        }
        const char e = body[at++];
        const char* const shorts = "\"\\bfnrt";
        const char* const values = "\"\\\b\f\n\r\t";
        if (e == 'u') {
            if (at + 4 > body.size()) {
                return false;
            }
            int unit = 0;
            for (int k = 0; k < 4; ++k) {
                const int d = hex_digit(body[at++]);
                if (d < 0) {
                    return false;
                }
                unit = unit * 16 + d;
            }
            const bool has_short = unit < 0x80 && unit != 0 && std::strchr(values, unit);
            if ((unit >= 0x20 && unit <= 0x7E) || has_short) {
                return false;  // a character that has a shorter form
            }
            out->append(QChar(static_cast<char16_t>(unit)));
            continue;
        }
        const char* found = e != '\0' ? std::strchr(shorts, e) : nullptr;
        if (!found) {
            return false;  // "\/" among them: the slash goes plain
        }
        out->append(QLatin1Char(values[found - shorts]));
    }
    return false;
}

bool skip(const QByteArray& body, qsizetype& at, const char* what) {
    const qsizetype n = static_cast<qsizetype>(std::strlen(what));
    if (body.mid(at, n) != what) {
        return false;
    }
    at += n;
    return true;
}

// The members of a body of the form {"a": "x", "b": "y"}: braces right around them, ", "
// between members and ": " between a name and its value.
std::optional<std::map<QString, QString>> read_body(const QByteArray& body) {
    std::map<QString, QString> members;
    qsizetype at = 0;
    if (!skip(body, at, "{")) {
        return std::nullopt;
    }
    do {
        QString name;
        QString value;
        if (!read_string(body, at, &name) || !skip(body, at, ": ") ||
            !read_string(body, at, &value) || members.count(name)) {
            return std::nullopt;
        }
        members[name] = value;
    } while (skip(body, at, ", "));
    if (!skip(body, at, "}") || at != body.size()) {
        return std::nullopt;
    }
    return members;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = kestrune_fuzz::text_from_bytes(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QByteArray body = kestrune::translation_body(text);

    // One line of printable ASCII.
    for (const char c : body) {
        FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
    }

    // The three members, and the text back unit for unit, lone surrogates too: each UTF-16
    // unit outside the printable range has its own escape.
    const auto members = read_body(body);
    FUZZ_CHECK(members.has_value());
    FUZZ_CHECK(members->size() == 3);
    FUZZ_CHECK(members->count(QStringLiteral("from")) &&
               members->at(QStringLiteral("from")) == QStringLiteral("auto"));
    FUZZ_CHECK(members->count(QStringLiteral("to")) &&
               members->at(QStringLiteral("to")) == QStringLiteral("auto"));
    FUZZ_CHECK(members->count(QStringLiteral("q")) && members->at(QStringLiteral("q")) == text);

    // Well-formed text reads back through ordinary JSON readers, as the service reads it.
    if (kestrune_fuzz::is_well_formed_utf16(text)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        FUZZ_CHECK(error.error == QJsonParseError::NoError && doc.isObject());
        FUZZ_CHECK(doc.object().size() == 3);
        FUZZ_CHECK(doc.object().value(QStringLiteral("q")).toString() == text);

        const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
        FUZZ_CHECK(!json.is_discarded() && json.is_object() && json.size() == 3);
        FUZZ_CHECK(json.contains("q") && json["q"].is_string() &&
                   json["q"].get<std::string>() == text.toStdString());
        FUZZ_CHECK(json.value("from", "") == "auto" && json.value("to", "") == "auto");
    }
    return 0;
}
