#include "platform/whole_file.h"

#include <QSaveFile>

namespace kestrune {

bool write_file_whole(const QString& path, const QByteArray& bytes, QString* error,
                      const std::function<bool(QFileDevice&)>& prepare) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (prepare && !prepare(file)) {
        *error = QStringLiteral("无法设置文件权限");
        file.cancelWriting();
        return false;
    }
    // commit() alone can rename a short file into place (a full disk, a size limit): the
    // data must be seen to be all there first.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace kestrune
