#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// What the configuration dialog shows when it opens.
struct StoredKeys {
    std::optional<QString> client_id;  // nothing: blank (no file, or no such entry)
    std::optional<QString> secret;
    QString problem;  // non-empty: the file exists but cannot be used; say why
};

StoredKeys read_stored_keys(const QString& path);

// Why a typed value could not be stored so that the start-up reader reads it back exactly
// (white space at either end, a line break, a character the code page cannot hold), or
// empty when it can.
QString value_problem(const QString& value);

struct SaveOutcome {
    bool saved = false;
    QString error;  // why nothing was written, for the user
};

// Stores the pair in section [ocr], keeping every other section and entry, in order, with
// its value (comments are not kept). The file is replaced only by a complete new one; a file
// that cannot be read as the start-up reader reads it, or lacks [ocr], is never overwritten.
// `restrict_new_file` makes a newly created file readable and writable by its owner only.
SaveOutcome store_keys(const QString& path, const QString& client_id, const QString& secret,
                       const std::function<bool(QFileDevice&)>& restrict_new_file);

}  // namespace kestrune
