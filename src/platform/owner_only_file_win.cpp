/*
 * Saves bytes in a file whose access list names the current user alone, and checks whether a file
 * has such a list. The write creates a temporary file beside the target with the descriptor
 * already attached, fills and flushes it, then renames it over the target. The check reads the
 * list back and accepts a single granting entry for the same user, with inheritance blocked. Both
 * take the user's SID from the process token.
 */
#include "platform/owner_only_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <aclapi.h>
#include <windows.h>

#include <vector>

namespace kestrune::platform {

namespace {

QString win32_error_text(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the text, so the buffer argument is really the address of a pointer,
    // hence the cast, and LocalFree releases it. On failure the length is 0 and the message
    // carries the number alone.
    const DWORD len = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out =
        len ? QString::fromWCharArray(text, static_cast<qsizetype>(len)).trimmed() : QString();
    LocalFree(text);
    // Both places are filled in one pass, so a %1 inside the system's text is not taken for a
    // placeholder.
    return QStringLiteral("Windows 错误 %1%2")
        .arg(QString::number(code), out.isEmpty() ? QString() : QStringLiteral("：") + out);
}

// The result points into the string and is valid only while that string lives unchanged.
const wchar_t* wide(const QString& s) {
    return reinterpret_cast<const wchar_t*>(s.utf16());
}

// The current user's SID, in a buffer that owns it.
bool current_user(std::vector<BYTE>* buffer, PSID* sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it only yields the size needed. A size of 0
    // makes the next step skip the second call and report failure.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer->assign(size, 0);
    const bool got = size && GetTokenInformation(token, TokenUser, buffer->data(), size, &size);
    CloseHandle(token);
    if (!got) {
        return false;
    }
    *sid = reinterpret_cast<TOKEN_USER*>(buffer->data())->User.Sid;
    return true;
}

// A security descriptor whose protected DACL grants the current user alone: nothing
// inherited from the folder can widen it.
class OwnerOnlyDescriptor {
  public:
    OwnerOnlyDescriptor() {
        PSID user = nullptr;
        if (!current_user(&m_user, &user)) {
            return;
        }
        EXPLICIT_ACCESSW access{};
        // DELETE covers the rename of the temporary file and its removal after a failure;
        // READ_CONTROL and WRITE_DAC let the user read and change the list later.
        access.grfAccessPermissions =
            GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = NO_INHERITANCE;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_USER;
        access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(user);
        if (SetEntriesInAclW(1, &access, nullptr, &m_acl) != ERROR_SUCCESS) {
            m_acl = nullptr;
            return;
        }
        // m_ok becomes true only when all three steps succeed. Callers must test ok() before using
        // attributes(), or the file could be created without the intended list.
        m_ok = InitializeSecurityDescriptor(&m_sd, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&m_sd, TRUE, m_acl, FALSE) &&
               SetSecurityDescriptorControl(&m_sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    ~OwnerOnlyDescriptor() { LocalFree(m_acl); }
    // m_sd points to m_acl, and m_sa to m_sd. A copy would free the same list twice and keep
    // pointers into the first object.
    OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
    OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;

    bool ok() const { return m_ok; }
    // The pointer refers to members, so this object must outlive the call that uses it. The final
    // FALSE keeps child processes from inheriting the handle.
    SECURITY_ATTRIBUTES* attributes() {
        m_sa = {sizeof(SECURITY_ATTRIBUTES), &m_sd, FALSE};
        return &m_sa;
    }

  private:
    std::vector<BYTE> m_user;
    PACL m_acl = nullptr;
    SECURITY_DESCRIPTOR m_sd{};
    SECURITY_ATTRIBUTES m_sa{};
    bool m_ok = false;
};

}  // namespace

// Qt's QSaveFile cannot attach a security descriptor when it creates its temporary file, and
// a list set afterwards needs WRITE_DAC on a handle Qt opens without it; a rename also keeps
// the old file's list only by accident. So the file is made here, protected from birth, and
// moved over the old one (MoveFileExW keeps the new file's own list; ReplaceFileW would copy
// the old file's list onto it).
bool write_owner_only_file(const QString& path, const QByteArray& bytes, QString* error) {
    OwnerOnlyDescriptor descriptor;
    if (!descriptor.ok()) {
        *error = QStringLiteral("无法设置文件权限");
        return false;
    }
    const QString target = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // Staying in the target's folder keeps the later move a rename within one volume. The random
    // number is padded to eight hex digits: 255 gives a name ending in .000000ff.tmp.
    const QString temp =
        target + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                               QLatin1Char('0'));
    // CREATE_NEW fails if the name is taken; opening an existing file would ignore the descriptor
    // and keep that file's own list. Share mode 0 keeps others from opening it during the write.
    HANDLE file = CreateFileW(wide(temp), GENERIC_WRITE, 0, descriptor.attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = win32_error_text(GetLastError());
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        // WriteFile counts in a DWORD, so the content goes out in pieces of at most 1 MiB:
        // 2,500,000 bytes become 1,048,576, 1,048,576 and 402,848.
        const DWORD chunk = static_cast<DWORD>(qMin<qsizetype>(left, 1 << 20));
        DWORD written = 0;
        ok = WriteFile(file, data, chunk, &written, nullptr) && written == chunk;
        data += written;
        left -= written;
    }
    ok = ok && FlushFileBuffers(file);
    // Saved before CloseHandle, which may overwrite the last error.
    DWORD code = ok ? ERROR_SUCCESS : GetLastError();
    // CloseHandle stands first in the condition so that it runs after a failed write too. The
    // handle shares nothing, so the rename below needs it closed.
    if (!CloseHandle(file) && ok) {
        ok = false;
        code = GetLastError();
    }
    if (ok && !MoveFileExW(wide(temp), wide(target),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        code = GetLastError();
    }
    // A short write may leave no error code; ERROR_WRITE_FAULT is then reported, so that the
    // message does not speak of success.
    if (!ok) {
        DeleteFileW(wide(temp));
        *error = win32_error_text(code == ERROR_SUCCESS ? ERROR_WRITE_FAULT : code);
    }
    return ok;
}

bool is_owner_only(const QString& path, QString* why) {
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // dacl points into the block returned in sd, so sd is freed only after the last check and dacl
    // is never freed by itself.
    const DWORD got = GetNamedSecurityInfoW(wide(native), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, &dacl, nullptr, &sd);
    if (got != ERROR_SUCCESS) {
        *why = win32_error_text(got);
        return false;
    }
    bool result = false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    std::vector<BYTE> user_buffer;
    PSID user = nullptr;
    ULONG count = 0;
    PEXPLICIT_ACCESSW entries = nullptr;
    // The order matters: the list is parsed only once it is known to exist, and entries[0] is read
    // only when there is exactly one entry. An empty list, which grants nobody access, fails on
    // the count.
    if (!GetSecurityDescriptorControl(sd, &control, &revision)) {
        *why = win32_error_text(GetLastError());
    } else if (!(control & SE_DACL_PROTECTED)) {
        *why = QStringLiteral("the access list is not protected from inheritance");
    } else if (!dacl) {
        *why = QStringLiteral("no access list: everyone has access");
    } else if (!current_user(&user_buffer, &user)) {
        *why = win32_error_text(GetLastError());
    } else if (GetExplicitEntriesFromAclW(dacl, &count, &entries) != ERROR_SUCCESS) {
        *why = QStringLiteral("the access list cannot be read");
    } else if (count != 1) {
        *why = QStringLiteral("%1 entries in the access list").arg(count);
    } else if (entries[0].grfAccessMode != GRANT_ACCESS && entries[0].grfAccessMode != SET_ACCESS) {
        *why = QStringLiteral("the one entry does not grant access");
    } else if (entries[0].Trustee.TrusteeForm != TRUSTEE_IS_SID ||
               !EqualSid(reinterpret_cast<PSID>(entries[0].Trustee.ptstrName), user)) {
        *why = QStringLiteral("the one entry is not the current user's");
    } else {
        // Windows may store generic rights as the specific file rights they map to, so both forms
        // are accepted. Further rights, such as DELETE, do not affect the result.
        const DWORD needed = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
        const DWORD rights = entries[0].grfAccessPermissions;
        result = (rights & GENERIC_ALL) || ((rights & GENERIC_READ) && (rights & GENERIC_WRITE)) ||
                 (rights & needed) == needed;
        if (!result) {
            *why =
                QStringLiteral("the user may not read and write it (rights %1)").arg(rights, 0, 16);
        }
    }
    if (entries) {
        LocalFree(entries);
    }
    LocalFree(sd);
    return result;
}

}  // namespace kestrune::platform
