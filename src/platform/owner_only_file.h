#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune::platform {

// Replaces the file at `path` with `bytes`, or creates it, as a file readable and writable
// by the current user only, on every save: a file that was there keeps nothing of its old
// access rights. The new content is complete on disk before it takes the old one's place,
// so a failure part-way leaves the old file as it was. False, with `error` set, on failure.
bool write_owner_only_file(const QString& path, const QByteArray& bytes, QString* error);

// Whether the file at `path` can be read and written by the current user and by no one
// else; `why` says what is wrong when it cannot be told or is not so.
bool is_owner_only(const QString& path, QString* why);

}  // namespace kestrune::platform
