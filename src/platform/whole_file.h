#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

namespace kestrune {

// Replaces the file at `path` with `bytes` only once all of them are written, so a failure
// part-way leaves an existing file as it was. `prepare`, when given, runs on the new file
// before anything is written to it; its failure cancels the write.
bool write_file_whole(const QString& path, const QByteArray& bytes, QString* error,
                      const std::function<bool(QFileDevice&)>& prepare = {});

}  // namespace kestrune
