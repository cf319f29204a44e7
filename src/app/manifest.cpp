/*
 * Turns manifest bytes into a version number to compare, its text to show and, on failure, a
 * message. The checks run in order, UTF-8, JSON, then a numeric newversion, and the first to fail
 * returns. parse_manifest keeps just the version, which update_notice weighs against the current
 * one.
 */
#include "app/manifest.h"

#include "app/number_text.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace kestrune {

ManifestRead read_manifest(QByteArrayView body) {
    if (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The converters are lazy: only a result that is taken sets hasError().
    [[maybe_unused]] const QString decoded = utf8.decode(body);
    if (utf8.hasError()) {
        return {std::nullopt, QString(), QStringLiteral("版本信息不是 UTF-8 文本。")};
    }
    // The false argument turns exceptions off, so malformed input comes back as a discarded value.
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded()) {
        return {std::nullopt, QString(), QStringLiteral("版本信息不是有效的 JSON。")};
    }
    const QString dumped =
        QString::fromStdString(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    const auto it = json.is_object() ? json.find("newversion") : json.end();
    if (it == json.end() || !it->is_number()) {
        return {std::nullopt, dumped, QStringLiteral("版本信息中没有数字形式的 newversion。")};
    }
    // is_number_integer() is also true for unsigned values, so this test must come first, or 2^63
    // and above would turn negative.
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

std::optional<ManifestVersion> parse_manifest(QByteArrayView body) {
    return read_manifest(body).version;
}

QString update_notice(const std::optional<ManifestVersion>& newest, double current) {
    // Equal versions give no notice: a manifest value of 1 against 1.0 returns an empty string.
    if (!newest || !(newest->value > current)) {
        return QString();
    }
    return QStringLiteral("  最新版为V%1，您需要升级。").arg(newest->text);
}

}  // namespace kestrune
