#include "platform/system_text.h"

#include <windows.h>

#include <climits>

namespace kestrune::platform {

namespace {

// Code pages that refuse WC_NO_BEST_FIT_CHARS and the used-default flag (UTF-7/8, GB18030,
// the ISO-2022 family, symbol).
bool takes_default_char(UINT cp) {
    return cp != CP_UTF8 && cp != CP_UTF7 && cp != 54936 && !(cp >= 50220 && cp <= 50229) &&
           cp != 42;
}

}  // namespace

// Qt's own converter writes "?" for what the code page cannot hold and reports no error, so
// the Win32 converters are called with their strict flags.
bool encode_system_text(const QString& text, QByteArray* bytes) {
    if (text.isEmpty()) {
        bytes->clear();
        return true;
    }
    if (text.size() > INT_MAX) {
        return false;
    }
    const UINT cp = GetACP();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int wide_len = static_cast<int>(text.size());
    const bool strict = takes_default_char(cp);
    // A lone surrogate is no character: UTF-8 refuses it through this flag.
    const DWORD flags = strict ? WC_NO_BEST_FIT_CHARS : (cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0);
    BOOL used_default = FALSE;
    const int size = WideCharToMultiByte(cp, flags, wide, wide_len, nullptr, 0, nullptr,
                                         strict ? &used_default : nullptr);
    if (size <= 0 || used_default) {
        return false;
    }
    QByteArray out(size, Qt::Uninitialized);
    used_default = FALSE;
    if (WideCharToMultiByte(cp, flags, wide, wide_len, out.data(), size, nullptr,
                            strict ? &used_default : nullptr) != size ||
        used_default) {
        return false;
    }
    // No best fit is not enough on its own: a lone surrogate is written as the default
    // character without the flag being set on some systems. A round trip settles it.
    if (strict) {
        QString back;
        if (!decode_system_text(out, &back) || back != text) {
            return false;
        }
    }
    *bytes = std::move(out);
    return true;
}

bool decode_system_text(const QByteArray& bytes, QString* text) {
    if (bytes.isEmpty()) {
        text->clear();
        return true;
    }
    if (bytes.size() > INT_MAX) {
        return false;
    }
    const UINT cp = GetACP();
    const int len = static_cast<int>(bytes.size());
    const int size =
        MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.constData(), len, nullptr, 0);
    if (size <= 0) {
        return false;
    }
    QString out(size, Qt::Uninitialized);
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.constData(), len,
                            reinterpret_cast<wchar_t*>(out.data()), size) != size) {
        return false;
    }
    *text = std::move(out);
    return true;
}

QString native_line_breaks(QString text) {
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

unsigned system_code_page() {
    return GetACP();
}

}  // namespace kestrune::platform
