/*
 * Finds embedded images by exact name in a linear search and decodes their Base64 text anew on
 * each request.
 */
#include "core/embedded_images.h"

namespace kestrune {

std::span<const EmbeddedImage> velk_ico32() {
    return {detail::velk_ico32_entries, detail::velk_ico32_count};
}

std::string_view velk_ico32_base64(std::string_view name) {
    for (const auto& entry : velk_ico32()) {
        if (entry.name == name) {
            return entry.base64;
        }
    }
    return {};
}

QByteArray velk_ico32_bytes(std::string_view name) {
    const std::string_view text = velk_ico32_base64(name);
    // fromRawData borrows the text without copying; an unknown name gives empty bytes.
    return QByteArray::fromBase64(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace kestrune
