#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kestrune {

// The newest version a manifest names: its value, and its text in the kind of number the
// manifest wrote (2 -> "2", 2.0 -> "2.0", 1.10 -> "1.1").
struct ManifestVersion {
    double value = 0;
    QString text;
};

struct ManifestRead {
    std::optional<ManifestVersion> version;
    QString json;     // the parsed document, compact, when it parsed
    QString problem;  // why there is no version, for the user (Chinese)
};

// Reads a manifest body and says what is wrong with one that cannot be used.
ManifestRead read_manifest(QByteArrayView body);

// Reads a manifest body: UTF-8 (a leading byte-order mark skipped), one JSON object whose
// member `newversion` is a number. Anything else gives nothing.
std::optional<ManifestVersion> parse_manifest(QByteArrayView body);

// The update notice of the window title: "  最新版为V…，您需要升级。" when the manifest
// names a version above `current`, empty otherwise.
QString update_notice(const std::optional<ManifestVersion>& newest, double current);

}  // namespace kestrune
