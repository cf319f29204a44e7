#include "app/manifest.h"

#include "app/number_text.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace kestrune {

std::optional<ManifestVersion> parse_manifest(QByteArrayView body) {
    if (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    (void)utf8.decode(body);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto it = json.find("newversion");
    if (it == json.end() || !it->is_number()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return ManifestVersion{static_cast<double>(v), QString::number(v)};
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return ManifestVersion{static_cast<double>(v), QString::number(v)};
    }
    const double v = it->get<double>();
    return ManifestVersion{v, float_text(v)};
}

QString update_notice(const std::optional<ManifestVersion>& newest, double current) {
    if (!newest || !(newest->value > current)) {
        return QString();
    }
    return QStringLiteral("  最新版为V%1，您需要升级。").arg(newest->text);
}

}  // namespace kestrune
