/*
 * Works on the contents of the two text panes: tidies the main one in place, translates it into
 * the second, and exports either to a file. Text is read through pane_content and added at the end
 * of a pane through append_text. Translation makes two web requests in turn, a token and then the
 * text itself, both under one cancel flag. Export asks for a path, prepares all the bytes in
 * memory, and only then writes the file.
 */
#include "app/app.h"

#include "app/pane.h"
#include "app/ports.h"
#include "core/paragraph_tidy.h"
#include "core/text_files.h"
#include "core/text_util.h"
#include "services/ocr_client.h"
#include "services/translate_client.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QTextCursor>

#include <atomic>
#include <memory>

namespace kestrune {

namespace {

// Uses a cursor of its own, so the text lands at the end wherever the user's caret stands and
// replaces no selection.
void append_text(Pane* pane, const QString& text) {
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, text);
}

const QList<FileFilter> kPictureFilters{
    {QStringLiteral("Image Files"), QStringLiteral("*.jpg;*.jpeg;*.png")}};
const QList<FileFilter> kTextFilters{{QStringLiteral("Text Files"), QStringLiteral("*.txt")}};

}  // namespace

void App::edit() {
    // Comes before the picture test, so the window changes width even when there is no text to
    // tidy.
    root_width_500();
    if (has_picture(*text_bottom->document())) {
        return;
    }
    // With the carriage returns that reached the pane, which the tidy keeps as breaks.
    QString text = pane_content(*text_bottom->document(), PaneBreaks::AsInserted);
    text.chop(1);  // the pane's closing line break
    const QString tidy = paragraph_tidy(text);
    // The tidied text is already complete in a string of its own, so emptying the pane loses
    // nothing it needs.
    text_bottom->empty();
    append_text(text_bottom, tidy);
}

void App::baidu_translate() {
    const QString source = strip_unicode(pane_content(*text_bottom->document()));
    if (source.isEmpty()) {
        return;
    }
    const CredentialPair keys{API_KEY, SECRET_KEY};
    // One flag for both requests: cancelling during the first also stops the second. The work
    // below writes `cancelled` and `text` by reference, so wait_cancellably must not return before
    // that work has ended.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    bool cancelled = false;
    std::optional<QString> text;
    wait_cancellably(
        [&] {
            HttpRequest token_request = translate_token_request(m_settings, keys);
            token_request.cancel = cancel;
            const HttpResponse token_answer = m_ports.web.fetch(token_request);
            // Recorded before the token is examined, because a missing token returns early and the
            // code after the wait must tell a cancel from a failure.
            cancelled = token_answer.cancelled;
            const std::optional<QString> token = translate_token(token_answer);
            if (!token) {
                return;
            }
            HttpRequest request = translation_request(m_settings, *token, source);
            request.cancel = cancel;
            const HttpResponse answer = m_ports.web.fetch(request);
            cancelled = answer.cancelled;
            if (answer.arrived) {
                const QJsonDocument decoded = QJsonDocument::fromJson(answer.body);
                diag(QStringLiteral("response ") +
                     (decoded.isNull()
                          ? QString::fromUtf8(answer.body)
                          : QString::fromUtf8(decoded.toJson(QJsonDocument::Compact))));
            }
            text = translated_text(answer);
        },
        [cancel] { cancel->store(true); },
        [] { return QStringLiteral("正在等待百度翻译服务…（Esc 取消）"); });
    // Tested before `text`, which is empty after a cancel during the token request too; otherwise
    // that cancel would put the service error into the pane.
    if (cancelled) {
        show_status_note(QStringLiteral("已取消翻译，文本框未改动。"));
        return;
    }
    if (!text) {
        append_text(text_bottom, kServiceError);
        return;
    }
    diag(*text);
    // Results are appended, so a second translation follows the first in the pane instead of
    // replacing it.
    root_width_950();
    append_text(text_bottom2, *text);
}

void App::save_text(Pane* pane) {
    const QString path =
        with_default_extension(m_ports.files.save_file(root, kTextFilters, QStringLiteral(".txt")),
                               QStringLiteral(".txt"));
    // Cancelling the dialog yields an empty path, which has to come through with_default_extension
    // still empty for this test to catch it.
    if (path.isEmpty()) {
        return;
    }
    // Encoding comes before any writing, so text that cannot be encoded leaves an existing file of
    // that name untouched.
    QString unencodable;
    const std::optional<QByteArray> bytes =
        encode_text_file(pane_content(*pane->document()), &unencodable);
    if (!bytes) {
        m_ports.messages.warning(
            root, QStringLiteral("导出"),
            QStringLiteral("以下字符残缺不全，无法保存为文本，文件未写入：%1").arg(unencodable));
        return;
    }
    QString error;
    if (!write_file_whole(path, *bytes, &error)) {
        m_ports.messages.warning(root, QStringLiteral("导出"),
                                 QStringLiteral("无法写入文件 %1：%2").arg(path, error));
    }
}

void App::save_file() {
    if (!has_picture(*text_bottom->document())) {
        save_text(text_bottom);
        return;
    }
    const QString path = with_default_extension(
        m_ports.files.save_file(root, kPictureFilters, QStringLiteral(".png")),
        QStringLiteral(".png"));
    if (path.isEmpty()) {
        return;
    }
    // The format follows from the chosen path; an empty result means that no supported picture
    // type matches it.
    const QByteArray format = picture_format_for(path);
    if (format.isEmpty()) {
        m_ports.messages.warning(
            root, QStringLiteral("导出"),
            QStringLiteral("截图只能保存为 PNG 或 JPEG 文件（.png、.jpg、.jpeg），文件未写入。"));
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    // Encoded into memory first, so a failed encoding never reaches the disk. JPEG gets quality
    // 95, while -1 leaves PNG at Qt's default.
    if (!global_img.save(&buffer, format.constData(), format == "JPEG" ? 95 : -1)) {
        error = QStringLiteral("无法编码图片");
    } else if (write_file_whole(path, bytes, &error)) {
        // Success leaves here; both kinds of failure fall through to the one warning below.
        return;
    }
    m_ports.messages.warning(root, QStringLiteral("导出"),
                             QStringLiteral("无法写入文件 %1：%2").arg(path, error));
}

void App::save_file2() {
    save_text(text_bottom2);
}

}  // namespace kestrune
