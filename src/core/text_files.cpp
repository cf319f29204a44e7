#include "core/text_files.h"

#include "core/text_util.h"
#include "platform/system_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace kestrune {

QString extension_of(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString with_default_extension(const QString& path, const QString& extension) {
    if (path.isEmpty() || !extension_of(path).isEmpty()) {
        return path;
    }
    return path + extension;
}

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LeBom("\xFF\xFE", 2);
const QByteArray kUtf16BeBom("\xFE\xFF", 2);
// A text file larger than this is no text to edit in the pane: a log of several gigabytes
// would take the program's memory and minutes to show.
constexpr qint64 kMaxTextFileBytes = 64LL << 20;

// Strict UTF-8: false for bytes that are not, overlong forms and encoded surrogates included.
// Nothing is dropped: a byte-order mark here would be part of the text.
bool decode_utf8(QByteArrayView bytes, QString* text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return false;
    }
    *text = std::move(decoded);
    return true;
}

// False for halves of surrogate pairs, the one thing UTF-8 cannot hold.
bool encode_utf8(const QString& text, QByteArray* bytes) {
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray encoded = encoder.encode(text);
    if (encoder.hasError()) {
        return false;
    }
    *bytes = std::move(encoded);
    return true;
}

bool all_ascii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The text of a file's bytes as the import takes them, line breaks as they stand; an empty
// `error` when they decode.
QString decode_text_bytes(const QByteArray& bytes, QString* error) {
    QString text;
    // Notepad's "Unicode" and PowerShell 5's redirection write UTF-16 after its mark.
    for (const auto& [bom, encoding] : {std::pair{kUtf16LeBom, QStringConverter::Utf16LE},
                                        std::pair{kUtf16BeBom, QStringConverter::Utf16BE}}) {
        if (!bytes.startsWith(bom))
            continue;
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(bom.size()));
        if (decoder.hasError() || (bytes.size() - bom.size()) % 2 != 0) {
            *error = QStringLiteral(
                "文件标明是 UTF-16 文本，其中却有不是 UTF-16 的内容，无法正确显示，未导入。");
        }
        return text;
    }
    if (bytes.startsWith(kUtf8Bom)) {
        if (!decode_utf8(QByteArrayView(bytes).sliced(kUtf8Bom.size()), &text)) {
            *error = QStringLiteral(
                "文件标明是 UTF-8 文本，其中却有不是 UTF-8 的内容，无法正确显示，未导入。");
        }
        return text;
    }
    // Bytes of a code page for other languages are seldom valid UTF-8 by chance, so valid
    // UTF-8 that is not plain ASCII is taken as UTF-8; ASCII is the same text either way.
    if (!all_ascii(bytes) && decode_utf8(bytes, &text)) {
        return text;
    }
    if (!platform::decode_system_text(bytes, &text)) {
        *error = QStringLiteral(
            "文件既不是 UTF-8 文本，也不是本机默认编码的文本，无法正确显示，未导入。");
    }
    return text;
}

}  // namespace

TextFileRead read_text_file(const QString& path) {
    // A FIFO or a device would be read until it ends, which may be never.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return {std::nullopt, QStringLiteral("无法导入：%1 不是普通文件。")
                                  .arg(QDir::toNativeSeparators(info.fileName()))};
    }
    if (info.size() > kMaxTextFileBytes) {
        return {std::nullopt,
                QStringLiteral("文件太大（%1 MB），无法导入；最多可导入 %2 MB 的文本。")
                    .arg(info.size() >> 20)
                    .arg(kMaxTextFileBytes >> 20)};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, QStringLiteral("无法读取文件：%1").arg(file.errorString())};
    }
    // The size may have grown since it was looked at.
    const QByteArray bytes = file.read(kMaxTextFileBytes + 1);
    if (bytes.size() > kMaxTextFileBytes) {
        return {std::nullopt, QStringLiteral("文件太大，无法导入；最多可导入 %1 MB 的文本。")
                                  .arg(kMaxTextFileBytes >> 20)};
    }
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt, QStringLiteral("无法读取文件：%1").arg(file.errorString())};
    }
    QString error;
    QString text = decode_text_bytes(bytes, &error);
    if (!error.isEmpty()) {
        return {std::nullopt, error};
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return {std::move(text), QString()};
}

std::optional<QByteArray> encode_text_file(const QString& text, QString* unencodable) {
    QString trimmed = strip_unicode(text);
    trimmed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The code page's bytes must also read back as this text: some of them are valid UTF-8
    // too ("钱" in GBK), which the import, like Notepad, would take for UTF-8.
    if (QByteArray bytes; platform::encode_system_text(trimmed, &bytes)) {
        QString error;
        if (decode_text_bytes(bytes, &error) == trimmed && error.isEmpty()) {
            return bytes;
        }
    }
    // Whatever the code page cannot hold, UTF-8 can; the mark tells Notepad and the import so.
    if (QByteArray bytes; encode_utf8(trimmed, &bytes)) {
        return kUtf8Bom + bytes;
    }
    // Only halves of surrogate pairs are left. Name them, each once, so the user knows what to
    // change.
    QString found;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const qsizetype len = (trimmed[i].isHighSurrogate() && i + 1 < trimmed.size() &&
                               trimmed[i + 1].isLowSurrogate())
                                  ? 2
                                  : 1;
        const QString one = trimmed.mid(i, len);
        if (QByteArray probe; !encode_utf8(one, &probe) && !found.contains(one)) {
            found += one;
        }
        i += len - 1;
    }
    *unencodable = found;
    return std::nullopt;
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
