/*
 * Keeps a file private through its mode bits. Saving goes through write_file_whole with a hook
 * that sets the mode, and a separate check reads the mode back; both use the same one, read and
 * write for the owner.
 */
#include "platform/owner_only_file.h"

#include "platform/whole_file.h"

#include <QFile>
#include <QFileInfo>

namespace kestrune::platform {

bool write_owner_only_file(const QString& path, const QByteArray& bytes, QString* error) {
    // QSaveFile would otherwise copy the old file's mode onto the new one.
    return write_file_whole(path, bytes, error, [](QFileDevice& file) {
        // Runs while the new file is still empty, so no content is written under wider rights;
        // false cancels the save.
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
}

bool is_owner_only(const QString& path, QString* why) {
    const QFileInfo info(path);
    if (!info.exists()) {
        *why = QStringLiteral("no such file");
        return false;
    }
    const auto wanted = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // permissions() also reports the ReadUser family for whoever runs the program; masking them
    // out lets the exact comparison work.
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                     QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const auto got = info.permissions() & all;
    // An extra execute bit fails too. The number is Qt's flags in hexadecimal: 0644 shows as 6044.
    if (got != wanted) {
        *why = QStringLiteral("mode %1").arg(static_cast<int>(got), 0, 16);
        return false;
    }
    return true;
}

}  // namespace kestrune::platform
