/*
 * Puts a picture or a text on the clipboard through Qt, which needs no owner window, so the handle
 * passed in is ignored. Both calls first fetch the application's clipboard and stop there, with
 * `error` set, when there is none.
 */
#include "platform/clipboard_picture.h"

#include "platform/packed_dib.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kestrune::platform {

namespace {

QClipboard* clipboard(QString* error) {
    QClipboard* board = QGuiApplication::clipboard();
    if (!board) {
        *error = QStringLiteral("没有可用的剪贴板");
    }
    return board;
}

}  // namespace

bool put_clipboard_picture(const QByteArray& packed_dib, const QImage& picture, quintptr,
                           QString* error) {
    QClipboard* board = clipboard(error);
    if (!board) {
        return false;
    }
    // Desktops without CF_DIB read BMP files and PNG; offer the same picture as both.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The encoding runs before the clipboard is touched, so a failure here leaves its earlier
    // content in place.
    if (!picture.save(&buffer, "PNG")) {
        *error = QStringLiteral("无法编码图片");
        return false;
    }
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/bmp"), bmp_file(packed_dib));
    mime->setData(QStringLiteral("image/png"), png);
    // The clipboard takes ownership of `mime`, so it is not deleted here.
    board->setMimeData(mime);
    return true;
}

bool put_clipboard_text(const QString& text, quintptr, QString* error) {
    QClipboard* board = clipboard(error);
    if (!board) {
        return false;
    }
    board->setText(text);
    return true;
}

}  // namespace kestrune::platform
