#include "app/app.h"

#include "app/pane.h"
#include "app/ports.h"
#include "capture/selection_overlay.h"
#include "core/text_files.h"
#include "core/text_util.h"
#include "ocr/picture.h"
#include "services/ocr_client.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCursor>

namespace kestrune {

namespace {

const QList<FileFilter> kOpenFilters{
    {QStringLiteral("Image files"), QStringLiteral("*.jpg;*.png;*.gif")},
    {QStringLiteral("Text files"), QStringLiteral("*.txt")}};

const QStringList kTextTypes{QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".py")};
const QStringList kPictureTypes{QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                QStringLiteral(".png"), QStringLiteral(".gif")};

enum class FileKind { Text, Picture, Other };

// The dialog's choice is compared exactly, as it always was; a file dragged from a camera's
// folder is "IMG_0001.JPG" as often as not, and is taken whatever its letter case.
FileKind kind_of(const QString& path, Qt::CaseSensitivity match) {
    const QString ext = extension_of(path);
    if (kTextTypes.contains(ext, match))
        return FileKind::Text;
    if (kPictureTypes.contains(ext, match))
        return FileKind::Picture;
    return FileKind::Other;
}

void append_text(Pane* pane, const QString& text) {
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, text);
}

std::optional<QByteArray> file_bytes(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取文件：%1").arg(file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

}  // namespace

void App::openfile() {
    root_width_500();
    text_bottom->empty();
    import_files(m_ports.files.open_files(root, kOpenFilters), Qt::CaseSensitive);
}

void App::import_dropped(const QStringList& paths) {
    if (f1 || paths.isEmpty())
        return;
    root_width_500();
    text_bottom->empty();
    import_files(paths, Qt::CaseInsensitive);
}

void App::import_files(const QStringList& paths, Qt::CaseSensitivity match) {
    if (paths.size() == 1) {
        import_file(paths.front(), match);
        return;
    }
    // Several files: one after another, each below its name, read as far as the user lets
    // the reading go; a file that cannot be read says so in its place.
    bool first = true;
    for (const QString& path : paths) {
        const FileKind kind = kind_of(path, match);
        if (kind == FileKind::Other)
            continue;
        std::optional<QString> text;
        if (kind == FileKind::Text) {
            const TextFileRead read = read_text_file(path);
            text = read.text ? *read.text : read.error;
        } else {
            QString error;
            const std::optional<QByteArray> bytes = file_bytes(path, &error);
            text = bytes ? picture_file_text(*bytes) : error;
            if (!text)
                return;  // stopped: what was read so far stays
        }
        QString block = first ? QString() : QStringLiteral("\n");
        block += QFileInfo(path).fileName() + QLatin1Char('\n') + *text;
        if (!block.endsWith(QLatin1Char('\n')))
            block += QLatin1Char('\n');
        append_text(text_bottom, block);
        first = false;
    }
}

void App::import_file(const QString& path, Qt::CaseSensitivity match) {
    switch (kind_of(path, match)) {
        case FileKind::Text: {
            const TextFileRead read = read_text_file(path);
            if (!read.text) {
                m_ports.messages.warning(root, QStringLiteral("导入"), read.error);
                return;
            }
            append_text(text_bottom, *read.text);
            return;
        }
        case FileKind::Picture: {
            QString error;
            const std::optional<QByteArray> bytes = file_bytes(path, &error);
            if (!bytes) {
                m_ports.messages.warning(root, QStringLiteral("导入"), error);
                return;
            }
            recognise_picture(QImage(), *bytes);
            return;
        }
        case FileKind::Other:
            return;
    }
}

std::optional<QString> App::picture_file_text(const QByteArray& bytes) {
    bool fell_back = false;
    if (!local_engine()) {
        const OcrServiceReading reading = read_by_service(bytes);
        if (reading.outcome == ServiceOutcome::Cancelled)
            return std::nullopt;
        if (reading.outcome == ServiceOutcome::Done || engine_choice() != OcrEngine::Auto) {
            say_who_read(Reader::Service);
            return reading.text;
        }
        fell_back = true;
    }
    QString why;
    const QImage decoded = decoded_picture(bytes, &why);
    if (decoded.isNull())
        return QStringLiteral("无法读取这个图片文件（%1）。").arg(why);
    const std::optional<LocalOcrResult> result = run_local_ocr(decoded);
    if (!result)
        return std::nullopt;
    if (fell_back)
        show_status_note(kServiceUnreachableNote);
    if (!result->text)
        return result->error;
    say_who_read(Reader::Local, result->reader);
    return *result->text;
}

void App::read_clipboard_picture() {
    if (f1)
        return;  // the overlay's own selection comes first
    const QImage picture = m_ports.clipboard.picture();
    if (picture.isNull()) {
        show_status_note(QStringLiteral("剪贴板上没有图片。"));
        return;
    }
    root_width_500();
    // As a selection of recognise mode: a code first, then text, which goes to the clipboard
    // too (in place of the picture, which the user has read).
    read_selection(picture, [] {});
}

}  // namespace kestrune
