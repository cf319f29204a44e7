// The update manifest as the web server sends it.

#include "fuzz_support.h"

#include "services/manifest.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(data, static_cast<qsizetype>(size));
    // The body comes from a web server: no nesting in it may exhaust the stack.
    kestrune::ManifestRead read;
    std::optional<kestrune::ManifestVersion> parsed;
    kestrune_fuzz::run_on_small_stack([&] {
        read = kestrune::read_manifest(body);
        parsed = kestrune::parse_manifest(body);
    });

    // The two readers agree.
    FUZZ_CHECK(read.version.has_value() == parsed.has_value());
    if (parsed) {
        FUZZ_CHECK(read.version->value == parsed->value ||
                   (std::isnan(read.version->value) && std::isnan(parsed->value)));
        FUZZ_CHECK(read.version->text == parsed->text);
    }
    if (!read.version) {
        FUZZ_CHECK(!read.problem.isEmpty());
        return 0;
    }
    FUZZ_CHECK(read.problem.isEmpty());
    FUZZ_CHECK(!read.json.isEmpty());

    // A version comes only from UTF-8 holding one JSON object whose `newversion` is a number,
    // and it is that number.
    const QByteArray bytes = kestrune_fuzz::without_utf8_bom(body.toByteArray());
    FUZZ_CHECK(kestrune_fuzz::decode_utf8_strict(bytes).has_value());
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    FUZZ_CHECK(!json.is_discarded() && json.is_object());
    const auto it = json.find("newversion");
    FUZZ_CHECK(it != json.end() && it->is_number());
    const double value = read.version->value;
    FUZZ_CHECK(value == it->get<double>());

    // The compact text of the document reads back as the same document.
    const std::string dumped = read.json.toStdString();
    const auto again = nlohmann::json::parse(dumped, nullptr, false);
    FUZZ_CHECK(!again.is_discarded() && again == json);

    // The version's text reads back as its value.
    const QString& text = read.version->text;
    FUZZ_CHECK(!text.isEmpty());
    if (std::isfinite(value)) {
        bool ok = false;
        FUZZ_CHECK(text.toDouble(&ok) == value && ok);
    }

    // The notice appears exactly for a current version below the manifest's.
    FUZZ_CHECK(kestrune::update_notice(read.version, value).isEmpty());
    if (value > -std::numeric_limits<double>::infinity()) {
        const double below = std::nextafter(value, -std::numeric_limits<double>::infinity());
        const QString notice = kestrune::update_notice(read.version, below);
        FUZZ_CHECK(notice.contains(text));
    }
    return 0;
}
