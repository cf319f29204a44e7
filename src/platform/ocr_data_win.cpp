#include "platform/ocr_data.h"

namespace kestrune::platform {

QString language_data_remedy(const QStringList& languages) {
    // The Windows package carries the data of its default languages in tessdata\ beside
    // the program; others are the user's to add there.
    QStringList files;
    for (const QString& language : languages) {
        files << language + QStringLiteral(".traineddata");
    }
    return QStringLiteral("请重新安装本程序，或把 %1 放进程序所在文件夹的 tessdata 文件夹，")
        .arg(files.join(QStringLiteral("、")));
}

}  // namespace kestrune::platform
