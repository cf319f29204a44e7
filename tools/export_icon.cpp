// Writes the program's icon from the embedded image table as PNG files, one per size the
// icon holds, named DIR/<size>x<size>.png, for the desktop's icon theme.

#include "core/embedded_images.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_icon DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        return 1;
    }
    QByteArray bytes = kestrune::velk_ico32_bytes("vadivoze_ico");
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ICO");
    int written = 0;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        if (image.isNull() || image.width() != image.height()) {
            continue;
        }
        const QString name = QStringLiteral("%1x%1.png").arg(image.width());
        if (!image.save(dir.filePath(name), "PNG")) {
            return 1;
        }
        ++written;
    }
    return written > 0 ? 0 : 1;
}
