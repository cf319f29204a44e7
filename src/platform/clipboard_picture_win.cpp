#include "platform/clipboard_picture.h"

#include <windows.h>

#include <cstring>

namespace kestrune::platform {

namespace {

// Another program (a clipboard manager reading what was just put there) may hold the
// clipboard for a moment; like Qt, try again a few times before giving up.
constexpr int kOpenAttempts = 8;
constexpr DWORD kOpenRetryMs = 30;

QString last_error_text() {
    return QStringLiteral("Windows 错误 %1").arg(GetLastError());
}

// Movable global memory holding a copy of `size` bytes (and `padding` zero bytes after
// them), as the clipboard takes it; null, with `error` set, on failure.
HGLOBAL global_copy(const void* data, std::size_t size, std::size_t padding, QString* error) {
    HGLOBAL memory =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size + padding));
    if (!memory) {
        *error = last_error_text();
        return nullptr;
    }
    void* target = GlobalLock(memory);
    if (!target) {
        *error = last_error_text();
        GlobalFree(memory);
        return nullptr;
    }
    if (size > 0) {
        std::memcpy(target, data, size);
    }
    GlobalUnlock(memory);
    return memory;
}

// Replaces the clipboard's content with `memory` as `format`. The clipboard owns the memory
// once it took it; otherwise it is freed here.
bool hand_over(HGLOBAL memory, UINT format, quintptr owner, QString* error) {
    if (!memory) {
        return false;
    }
    bool opened = false;
    for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt) {
        if (attempt > 0) {
            Sleep(kOpenRetryMs);
        }
        opened = OpenClipboard(reinterpret_cast<HWND>(owner)) != 0;
    }
    if (!opened) {
        *error = QStringLiteral("剪贴板正被其他程序占用（%1）").arg(last_error_text());
        GlobalFree(memory);
        return false;
    }
    const bool ok = EmptyClipboard() != 0 && SetClipboardData(format, memory) != nullptr;
    if (!ok) {
        *error = last_error_text();
        GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

}  // namespace

bool put_clipboard_picture(const QByteArray& packed_dib, const QImage&, quintptr owner,
                           QString* error) {
    if (packed_dib.isEmpty()) {
        *error = QStringLiteral("没有图片数据");
        return false;
    }
    return hand_over(global_copy(packed_dib.constData(), std::size_t(packed_dib.size()), 0, error),
                     CF_DIB, owner, error);
}

// The text is handed over whole, as the picture is. Through Qt it would be offered by an OLE
// data object that the program renders on request; under Wine, a program that still owned
// such an object when it ended, after another program had asked for the text, did not end.
bool put_clipboard_text(const QString& text, quintptr owner, QString* error) {
    const std::size_t bytes = static_cast<std::size_t>(text.size()) * sizeof(wchar_t);
    return hand_over(global_copy(text.utf16(), bytes, sizeof(wchar_t), error), CF_UNICODETEXT,
                     owner, error);
}

}  // namespace kestrune::platform
