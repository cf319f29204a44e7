/*
 * Turns a region dragged on the screen into text in text_bottom. screenGrab() opens the overlay
 * with StopMove() as its handler, which tries the picture as a QR code, then as a barcode, and
 * only then as text, read by the local engine or the web service as local_engine() decides.
 */
#include "app/app.h"

#include "app/pane.h"
#include "app/ports.h"
#include "app/text_util.h"
#include "capture/code_decoders.h"
#include "capture/local_ocr.h"
#include "capture/ocr_client.h"

#include <QBuffer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QTextCursor>
#include <QThread>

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
    // Without a picture there is nothing to read, and finish_capture() is not called from here.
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
    if (local_engine()) {
        local_ocr(picture);
    } else {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        baidu_ocr(png);
    }
    copytext(text_bottom);
    finish_capture();
}

void App::baidu_ocr(const QByteArray& image) {
    // Callers holding only encoded bytes are sent to the local engine as well. Bytes that do not
    // decode give a null image, which a loaded engine answers with kOcrUnrecognisable.
    if (local_engine()) {
        local_ocr(QImage::fromData(image));
        return;
    }
    text_bottom->empty();
    const QString text =
        recognise_image(m_ports.web, m_settings, CredentialPair{client_id, secret}, image);
    QTextCursor cursor(text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, text);
    label_end->setToolTip(QStringLiteral("最近一次文字识别由百度文字识别服务完成"));
}

bool App::local_engine() const {
    return use_local_ocr(m_settings, m_keys_from_file);
}

void App::local_ocr(const QImage& picture) {
    text_bottom->empty();
    // Made once with the settings of that moment; later calls reuse it with its loaded data.
    if (!m_local_ocr) {
        m_local_ocr =
            std::make_unique<LocalOcr>(m_settings.local_ocr_languages, m_settings.tessdata_dir);
    }
    // The engine works on a thread of its own, so the windows (and the overlay, which stays
    // until recognition ends) keep being painted; input waits, as during a web call.
    LocalOcrResult result;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QEventLoop loop;
        std::unique_ptr<QThread> worker(QThread::create(
            [this, &result, &picture] { result = m_local_ocr->recognise(picture); }));
        // `finished` is emitted on the worker thread, so quit() is queued for this one and still
        // ends the loop if recognition is over before exec() starts.
        connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The thread may still be winding down when `finished` arrives; it must have ended before
        // `worker` is destroyed and `result` is read.
        worker->wait();
        QGuiApplication::restoreOverrideCursor();
    }
    // This recognise() overload has no deadline and cannot be cancelled, so missing text means a
    // failure with `error` set; a picture without text still yields a text.
    if (!result.text) {
        m_ports.messages.warning(root, QStringLiteral("本机文字识别"), result.error);
        return;
    }
    QTextCursor cursor(text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, *result.text);
    label_end->setToolTip(QStringLiteral("最近一次文字识别由本机识别引擎完成"));
}

}  // namespace kestrune
