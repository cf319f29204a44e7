#include "services/manifest.h"

#include "core/number_text.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace kestrune {

namespace {

// A real manifest is one flat object. Deeper documents are refused before they are parsed:
// nested arrays cost stack in the parser's callers and in dump(), and a served body of a few
// kilobytes of brackets would otherwise crash the program on every start.
constexpr int kMaxManifestDepth = 32;

bool nesting_within(QByteArrayView body, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : body) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

ManifestRead read(QByteArrayView body, bool with_json) {
    if (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The converters are lazy: only a result that is taken sets hasError().
    [[maybe_unused]] const QString decoded = utf8.decode(body);
    if (utf8.hasError()) {
        return {std::nullopt, QString(), QStringLiteral("版本信息不是 UTF-8 文本。")};
    }
    if (!nesting_within(body, kMaxManifestDepth)) {
        return {std::nullopt, QString(), QStringLiteral("版本信息的嵌套层次过深。")};
    }
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded()) {
        return {std::nullopt, QString(), QStringLiteral("版本信息不是有效的 JSON。")};
    }
    const QString dumped = with_json
                               ? QString::fromStdString(json.dump(
                                     -1, ' ', false, nlohmann::json::error_handler_t::replace))
                               : QString();
    const auto it = json.is_object() ? json.find("newversion") : json.end();
    if (it == json.end() || !it->is_number()) {
        return {std::nullopt, dumped, QStringLiteral("版本信息中没有数字形式的 newversion。")};
    }
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return {ManifestVersion{static_cast<double>(v), QString::number(v)}, dumped, QString()};
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return {ManifestVersion{static_cast<double>(v), QString::number(v)}, dumped, QString()};
    }
    const double v = it->get<double>();
    return {ManifestVersion{v, float_text(v)}, dumped, QString()};
}

}  // namespace

ManifestRead read_manifest(QByteArrayView body) {
    return read(body, true);
}

std::optional<ManifestVersion> parse_manifest(QByteArrayView body) {
    return read(body, false).version;
}

QString update_notice(const std::optional<ManifestVersion>& newest, double current) {
    if (!newest || !(newest->value > current)) {
        return QString();
    }
    return QStringLiteral("  最新版为V%1，您需要升级。").arg(newest->text);
}

}  // namespace kestrune
