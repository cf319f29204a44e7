#pragma once

#include <QByteArray>

#include <cstddef>
#include <span>
#include <string_view>

namespace kestrune {

struct EmbeddedImage {
    std::string_view name;
    std::string_view base64;  // standard alphabet, "=" padded, one line
};

namespace detail {
extern const EmbeddedImage velk_ico32_entries[];
extern const std::size_t velk_ico32_count;
}  // namespace detail

// The embedded image table, in the order the program holds it.
std::span<const EmbeddedImage> velk_ico32();

// Base64 text of an entry, or empty when the table has no such entry.
std::string_view velk_ico32_base64(std::string_view name);

// The decoded bytes of an entry (an image file held in memory).
QByteArray velk_ico32_bytes(std::string_view name);

}  // namespace kestrune
