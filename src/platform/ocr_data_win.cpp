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

QString model_runtime_remedy() {
    // ONNX Runtime's Windows library is built with Visual C++ and needs its runtime, which
    // many machines have from other programs but a fresh Windows lacks.
    return QStringLiteral(
        "请安装微软的 Visual C++ 2015-2022 运行库（x64，vc_redist.x64.exe，可在微软网站下载），"
        "然后重新启动本程序；若已安装，请重新安装本程序。");
}

}  // namespace kestrune::platform
