/*
 * Moves text and bytes between files and the program, with helpers that judge a path by its file
 * name. Reading decodes the system's encoding and reduces line ends to line feeds. Saving text
 * takes two steps, encode_text_file() and then write_file_whole(), so text that cannot be encoded
 * is known before a file is touched.
 */
#include "text/text_files.h"

#include "app/text_util.h"
#include "platform/system_text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kestrune {

QString extension_of(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Only the file name is searched, so a dot in a directory does not count. The last dot decides
    // and is kept: "a.tar.gz" gives ".gz", and "notes." gives ".", which with_default_extension()
    // takes as an extension already present.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString with_default_extension(const QString& path, const QString& extension) {
    if (path.isEmpty() || !extension_of(path).isEmpty()) {
        return path;
    }
    return path + extension;
}

TextFileRead read_text_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, QStringLiteral("无法读取文件：%1").arg(file.errorString())};
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so without this check a truncated text
    // would pass as the whole file.
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt, QStringLiteral("无法读取文件：%1").arg(file.errorString())};
    }
    QString text;
    if (!platform::decode_system_text(bytes, &text)) {
        return {std::nullopt, QStringLiteral("文件不是本机默认编码的文本，无法正确显示，未导入。")};
    }
    // Pairs go first; in the other order each CR LF would become two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return {std::move(text), QString()};
}

std::optional<QByteArray> encode_text_file(const QString& text, QString* unencodable) {
    QString trimmed = strip_unicode(text);
    trimmed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (QByteArray bytes; platform::encode_system_text(trimmed, &bytes)) {
        return bytes;
    }
    // Name the characters, each once, so the user knows what to change.
    QString found;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        // A surrogate pair is probed as one character, since half of it alone says nothing about
        // whether the character can be encoded.
        const qsizetype len = (trimmed[i].isHighSurrogate() && i + 1 < trimmed.size() &&
                               trimmed[i + 1].isLowSurrogate())
                                  ? 2
                                  : 1;
        const QString one = trimmed.mid(i, len);
        if (QByteArray probe; !platform::encode_system_text(one, &probe) && !found.contains(one)) {
            found += one;
        }
        // The loop's own ++i supplies the last step, so a pair advances by two.
        i += len - 1;
    }
    *unencodable = found;
    return std::nullopt;
}

bool write_file_whole(const QString& path, const QByteArray& bytes, QString* error,
                      const std::function<bool(QFileDevice&)>& prepare) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // `prepare` gets QSaveFile's temporary file while it is still empty, so permissions can be in
    // place before the contents. Refusing here leaves an existing file at `path` as it was.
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
    // Only now does the new file take the place of the old one.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QByteArray picture_format_for(const QString& path) {
    const QString ext = extension_of(path).toLower();
    if (ext == QLatin1String(".png")) {
        return "PNG";
    }
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) {
        return "JPEG";
    }
    return QByteArray();
}

}  // namespace kestrune
