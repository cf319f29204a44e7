#include "platform/ocr_data.h"

namespace kestrune::platform {

QString language_data_remedy(const QStringList& languages) {
    // Debian names each language's package after the data file, with hyphens for
    // underscores: chi_sim comes in tesseract-ocr-chi-sim.
    QStringList packages;
    for (const QString& language : languages) {
        packages << QStringLiteral("tesseract-ocr-") +
                        language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    }
    return QStringLiteral("请安装软件包 %1（Debian 与 Ubuntu 的名称），")
        .arg(packages.join(QStringLiteral("、")));
}

QString model_runtime_remedy() {
    return QStringLiteral("请重新安装本程序。");
}

}  // namespace kestrune::platform
