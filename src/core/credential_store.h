#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrune {

// What the configuration dialog shows when it opens.
struct StoredKeys {
    std::optional<QString> client_id;  // nothing: blank (no file, or no such entry)
    std::optional<QString> secret;
    std::optional<QString> local_language;  // [ocr_local] language
    QString problem;  // non-empty: the file exists but cannot be used; say why
};

StoredKeys read_stored_keys(const QString& path);

// The value as it is stored: without white space at either end, which the start-up reader
// would drop anyway and which the user cannot see in the masked field.
QString stored_value(const QString& typed);

// Why a stored value could not be read back exactly by the start-up reader (a line break
// inside it, a character the code page cannot hold), or empty when it can.
QString value_problem(const QString& value);

struct SaveOutcome {
    bool saved = false;
    QString error;  // why nothing was written, for the user
};

// Stores the pair in section [ocr], keeping every other section and entry, in order, with
// its value (comments are not kept). The file is replaced only by a complete new one; a file
// that cannot be read as the start-up reader reads it, or lacks [ocr], is never overwritten.
// `write` puts the bytes in place (in the program: as a file that its owner alone may read
// and write, whole or not at all).
using FileWriter =
    std::function<bool(const QString& path, const QByteArray& bytes, QString* error)>;
// Entries written besides the pair: each into its section (made at the end when missing),
// its other entries kept.
struct SettingEntry {
    QString section;
    QString name;
    QString value;
};
SaveOutcome store_keys(const QString& path, const QString& client_id, const QString& secret,
                       const FileWriter& write, const std::vector<SettingEntry>& also = {});

}  // namespace kestrune
