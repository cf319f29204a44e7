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

}  // namespace kestrune::platform
