#include "app/app.h"

#include "app/pane.h"
#include "app/text_util.h"
#include "capture/code_decoders.h"
#include "capture/ocr_client.h"

#include <QBuffer>
#include <QTextCursor>

namespace kestrune {

void App::screenGrab() {
    open_overlay(&App::StopMove);
}

void App::replace_main_text(const QString& text) {
    text_bottom->empty();
    QTextCursor cursor(text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, text);
}

void App::StopMove(QPoint release) {
    // Everything below runs while the overlay is still on the screen, so it stays until
    // the service has answered.
    const QImage picture = accepted_capture(release);
    if (picture.isNull()) {
        return;
    }
    QString text = scan_qrcode(picture);
    if (text.isEmpty()) {
        text = scan_barcode(picture);
    }
    if (!text.isEmpty()) {
        replace_main_text(text);
        finish_capture();
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    baidu_ocr(png);
    copytext(text_bottom);
    finish_capture();
}

void App::baidu_ocr(const QByteArray& image) {
    text_bottom->empty();
    const QString text =
        recognise_image(m_ports.web, m_settings, CredentialPair{client_id, secret}, image);
    QTextCursor cursor(text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, text);
}

}  // namespace kestrune
