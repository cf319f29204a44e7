#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kestrune {

struct CredentialPair {
    QString api_key;
    QString secret_key;

    friend bool operator==(const CredentialPair&, const CredentialPair&) = default;
};

struct LoadedCredentials {
    CredentialPair ocr;
    CredentialPair translate;
    // Empty, or what is wrong with the settings file, in words for the user; never holds a
    // credential value.
    QString problem;
    // The pairs came from the settings file (it existed and could be used).
    bool from_file = false;
    // The word of [ocr_local] language, as written; empty when the file has none.
    QString local_language;
    // The word of [ocr_local] engine ("auto", "local", "baidu"), as written; empty for none.
    QString local_engine;
    // The entries of [keys], names in lower case, in the file's order.
    std::vector<std::pair<QString, QString>> keys;
};

inline constexpr auto kCredentialFileName = "vt_config.ini";

// Text of a file in the system's default code page; false when it does not decode.
bool decode_system_text(const QByteArray& bytes, QString* text);

// Both pairs from the settings file when it exists and is sound; the two default pairs
// otherwise, with `problem` saying why when the file exists but cannot be used.
LoadedCredentials load_credentials(const QString& path, const CredentialPair& ocr_default,
                                   const CredentialPair& translate_default);

}  // namespace kestrune
