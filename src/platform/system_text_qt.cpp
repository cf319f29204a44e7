/*
 * Converts text with Qt's System converter and writes the output only on success, so a failed
 * conversion leaves the caller's variable as it was. Line breaks pass through unchanged.
 */
#include "platform/system_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kestrune::platform {

bool encode_system_text(const QString& text, QByteArray* bytes) {
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QByteArray encoded = encoder.encode(text);
    if (encoder.hasError()) {
        return false;
    }
    *bytes = std::move(encoded);
    return true;
}

bool decode_system_text(const QByteArray& bytes, QString* text) {
    // Stateless makes a character cut off at the end of the bytes an error, instead of a state
    // kept for more input.
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return false;
    }
    *text = std::move(decoded);
    return true;
}

QString native_line_breaks(QString text) {
    return text;
}

unsigned system_code_page() {
    // Qt's System converter is UTF-8 on every system but Windows.
    return 65001;
}

}  // namespace kestrune::platform
