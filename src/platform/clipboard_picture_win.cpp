#include "platform/clipboard_picture.h"

#include <windows.h>

#include <cstring>

namespace kestrune::platform {

namespace {

QString last_error_text() {
    return QStringLiteral("Windows 错误 %1").arg(GetLastError());
}

}  // namespace

bool put_clipboard_picture(const QByteArray& packed_dib, const QImage&, QString* error) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(packed_dib.size()));
    if (!memory) {
        *error = last_error_text();
        return false;
    }
    void* target = GlobalLock(memory);
    if (!target) {
        *error = last_error_text();
        GlobalFree(memory);
        return false;
    }
    std::memcpy(target, packed_dib.constData(), static_cast<std::size_t>(packed_dib.size()));
    GlobalUnlock(memory);

    if (!OpenClipboard(nullptr)) {
        *error = last_error_text();
        GlobalFree(memory);
        return false;
    }
    bool ok = EmptyClipboard() != 0;
    if (ok) {
        // On success the clipboard owns the memory.
        ok = SetClipboardData(CF_DIB, memory) != nullptr;
    }
    if (!ok) {
        *error = last_error_text();
        GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

// The text is handed over whole, as the picture is. Through Qt it would be offered by an OLE
// data object that the program renders on request; under Wine, a program that still owned
// such an object when it ended, after another program had asked for the text, did not end.
void put_clipboard_text(const QString& text) {
    const std::size_t bytes = (static_cast<std::size_t>(text.size()) + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) {
        return;
    }
    auto* target = static_cast<wchar_t*>(GlobalLock(memory));
    if (!target) {
        GlobalFree(memory);
        return;
    }
    std::memcpy(target, text.utf16(), bytes - sizeof(wchar_t));
    target[text.size()] = L'\0';
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return;
    }
    if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
    }
    CloseClipboard();
}

}  // namespace kestrune::platform
