// The Win32 side of the platform layer, run under Wine with the screen resolution and the
// ANSI code page that the test's name gives (KESTRUNE_EXPECTED_DPI, KESTRUNE_EXPECTED_CP).

#include "core/geometry.h"
#include "core/text_files.h"
#include "platform/clipboard_picture.h"
#include "platform/library_search.h"
#include "platform/owner_only_file.h"
#include "platform/packed_dib.h"
#include "platform/screen_dpi.h"
#include "platform/system_text.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <atomic>
#include <thread>

using namespace kestrune;

namespace {

QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Wine keeps no access lists on files (it makes one up from the Unix mode bits), so what an
// access list holds can only be checked on Windows itself.
bool running_under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool clipboard_can_be_opened() {
    if (!OpenClipboard(nullptr)) {
        return false;
    }
    CloseClipboard();
    return true;
}

QString clipboard_unicode_text() {
    QString out = QStringLiteral("<clipboard not open>");
    if (!OpenClipboard(nullptr)) {
        return out;
    }
    out = QStringLiteral("<no text>");
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            out = QString::fromWCharArray(p);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return out;
}

// A window of another program's that holds the clipboard open from `stage` 1 until the test
// sets `stage` to 2 (or for `release_after_ms` when that is not 0).
std::thread hold_clipboard(std::atomic<int>& stage, DWORD release_after_ms = 0) {
    std::thread holder([&stage, release_after_ms] {
        HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      nullptr, nullptr);
        const bool opened = window && OpenClipboard(window);
        stage = opened ? 1 : -1;
        if (release_after_ms != 0) {
            Sleep(release_after_ms);
        } else {
            while (stage == 1) {
                Sleep(5);
            }
        }
        if (opened) {
            CloseClipboard();
        }
        if (window) {
            DestroyWindow(window);
        }
    });
    while (stage == 0) {
        Sleep(5);
    }
    return holder;
}

QByteArray clipboard_dib() {
    QByteArray out;
    if (!OpenClipboard(nullptr)) {
        return "<clipboard not open>";
    }
    if (HANDLE data = GetClipboardData(CF_DIB)) {
        if (const void* p = GlobalLock(data)) {
            out = QByteArray(static_cast<const char*>(p), static_cast<qsizetype>(GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return out;
}

QImage test_picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.setPixel(x, y, qRgb(x * 37 % 256, y * 59 % 256, (x + y) * 11 % 256));
        }
    }
    return img;
}

}  // namespace

class Win32LayerTest : public QObject {
    Q_OBJECT

  private slots:
    // The program's main window owns what it puts on the clipboard; here a window of the
    // test's own does.
    void initTestCase() {
        m_window = CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
        QVERIFY(m_window);
        m_owner = reinterpret_cast<quintptr>(m_window);
    }
    void cleanupTestCase() { DestroyWindow(m_window); }

    void screen_resolution_and_font_scaling();
    void clipboard_picture_data();
    void clipboard_picture();
    void clipboard_is_never_left_open();
    void clipboard_text();
    void owner_only_file_new_and_replaced();
    void failed_replace_keeps_the_old_file();
    void code_page_round_trip();
    void what_the_code_page_lacks_goes_to_utf8();
    void undecodable_file_is_refused();
    void library_imports_never_from_the_working_folder();

  private:
    HWND m_window = nullptr;
    quintptr m_owner = 0;
};

void Win32LayerTest::screen_resolution_and_font_scaling() {
    const int expected = qEnvironmentVariableIntValue("KESTRUNE_EXPECTED_DPI");
    QVERIFY2(expected > 0, "KESTRUNE_EXPECTED_DPI is not set");
    QCOMPARE(platform::screen_dpi(), double(expected));
    // 8 pt at the resolution: 1.35 px/pt at 120, 1.275 at 144, DPI/72 elsewhere.
    const int pixels = font_pixels(8, pixels_per_point(platform::screen_dpi()));
    const int wanted = expected == 120 ? 11 : expected == 144 ? 10 : expected == 96 ? 11 : -1;
    QCOMPARE(pixels, wanted);
}

void Win32LayerTest::clipboard_picture_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 x 1") << QSize(1, 1);
    QTest::newRow("odd width, rows padded") << QSize(3, 5);
    QTest::newRow("screen region") << QSize(317, 123);
}

void Win32LayerTest::clipboard_picture() {
    QFETCH(QSize, size);
    const QImage picture = test_picture(size.width(), size.height());
    const QByteArray dib = packed_dib(picture);
    QString error;
    QVERIFY2(platform::put_clipboard_picture(dib, picture, m_owner, &error), qPrintable(error));
    QCOMPARE(clipboard_dib().left(dib.size()), dib);
    QVERIFY(clipboard_can_be_opened());
}

void Win32LayerTest::clipboard_is_never_left_open() {
    const QImage picture = test_picture(4, 4);
    QString error;
    // A failure before the clipboard is opened: nothing to copy.
    QVERIFY(!platform::put_clipboard_picture(QByteArray(), picture, m_owner, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(clipboard_can_be_opened());

    // The clipboard held open by another program's window: the call fails and leaves it as
    // it was.
    std::atomic<int> stage{0};
    std::thread holder = hold_clipboard(stage);
    QCOMPARE(stage.load(), 1);
    error.clear();
    const bool put = platform::put_clipboard_picture(packed_dib(picture), picture, m_owner, &error);
    stage = 2;
    holder.join();
    QVERIFY(!put);
    QVERIFY(!error.isEmpty());
    QVERIFY(clipboard_can_be_opened());
}

void Win32LayerTest::clipboard_text() {
    const QString text = QStringLiteral("识别的文字 and text\r\nline 2");
    QString error;
    QVERIFY2(platform::put_clipboard_text(text, m_owner, &error), qPrintable(error));
    QCOMPARE(clipboard_unicode_text(), text);
    QVERIFY(platform::put_clipboard_text(QString(), m_owner, &error));
    QCOMPARE(clipboard_unicode_text(), QString());
    QVERIFY(clipboard_can_be_opened());

    // Held for a moment by another program: the text gets there once it lets go.
    std::atomic<int> stage{0};
    std::thread holder = hold_clipboard(stage, 80);
    QCOMPARE(stage.load(), 1);
    const bool put = platform::put_clipboard_text(text, m_owner, &error);
    holder.join();
    QVERIFY2(put, qPrintable(error));
    QCOMPARE(clipboard_unicode_text(), text);

    // Held all along: a failure that says so, the clipboard not left open.
    stage = 0;
    std::thread keeper = hold_clipboard(stage);
    error.clear();
    const bool refused = !platform::put_clipboard_text(QStringLiteral("x"), m_owner, &error);
    stage = 2;
    keeper.join();
    QVERIFY(refused);
    QVERIFY(!error.isEmpty());
    QCOMPARE(clipboard_unicode_text(), text);
}

void Win32LayerTest::owner_only_file_new_and_replaced() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vt_config.ini"));
    QString error;
    QString why;
    QVERIFY2(platform::write_owner_only_file(path, "[ocr]\r\nclient_id = A\r\n", &error),
             qPrintable(error));
    QCOMPARE(read_bytes(path), QByteArray("[ocr]\r\nclient_id = A\r\n"));
    const bool acls = !running_under_wine();
    QVERIFY2(!acls || platform::is_owner_only(path, &why), qPrintable(why));

    // A file that inherits the folder's list, as one made by another program does.
    QFile::remove(path);
    {
        QFile plain(path);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("old");
    }
    QVERIFY(!acls || !platform::is_owner_only(path, &why));
    QVERIFY2(platform::write_owner_only_file(path, "[ocr]\r\nclient_id = B\r\n", &error),
             qPrintable(error));
    QCOMPARE(read_bytes(path), QByteArray("[ocr]\r\nclient_id = B\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("vt_config.ini")});
    if (!acls) {
        QSKIP("Wine keeps no access lists on files: checked on Windows only");
    }
    QVERIFY2(platform::is_owner_only(path, &why), qPrintable(why));
}

void Win32LayerTest::failed_replace_keeps_the_old_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vt_config.ini"));
    QString error;
    QVERIFY(platform::write_owner_only_file(path, "old", &error));
    // Another program holds the file open and shares nothing: the replace must fail whole.
    HANDLE held =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    const bool written = platform::write_owner_only_file(path, "new", &error);
    CloseHandle(held);
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QCOMPARE(read_bytes(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("vt_config.ini")});
}

void Win32LayerTest::code_page_round_trip() {
    const unsigned cp = platform::system_code_page();
    QCOMPARE(cp, unsigned(qEnvironmentVariableIntValue("KESTRUNE_EXPECTED_CP")));
    QString text;
    QByteArray bytes;
    if (cp == 936) {
        text = QStringLiteral("第一行\n\n第二行 abc");
        bytes = QByteArray("\xB5\xDA\xD2\xBB\xD0\xD0\r\n\r\n\xB5\xDA\xB6\xFE\xD0\xD0 abc");
    } else {
        text = QStringLiteral("café\n\nÀ bientôt");
        bytes = QByteArray("caf\xE9\r\n\r\n\xC0 bient\xF4t");
    }
    QString unencodable;
    const std::optional<QByteArray> encoded =
        encode_text_file(QStringLiteral("  \n") + text + QStringLiteral("\n "), &unencodable);
    QVERIFY(encoded);
    QCOMPARE(*encoded, bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    QString error;
    QVERIFY(write_file_whole(path, *encoded, &error));
    const TextFileRead read = read_text_file(path);
    QVERIFY2(read.text, qPrintable(read.error));
    QCOMPARE(*read.text, text);
}

void Win32LayerTest::what_the_code_page_lacks_goes_to_utf8() {
    const unsigned cp = platform::system_code_page();
    // Each: characters the page lacks, some of which Windows would best-fit ("ａ" to "a").
    const QString lacking = cp == 936 ? QStringLiteral("őŵ🙂") : QStringLiteral("中ａ🙂");
    QByteArray bytes;
    QVERIFY(!platform::encode_system_text(lacking, &bytes));
    QVERIFY(!platform::encode_system_text(QString(QChar(0xd800)), &bytes));

    // The export writes them in UTF-8 after its byte-order mark, and the import reads that.
    QString unencodable;
    const std::optional<QByteArray> encoded =
        encode_text_file(QStringLiteral("ok ") + lacking + QStringLiteral("\nend"), &unencodable);
    QVERIFY2(encoded, qPrintable(unencodable));
    QCOMPARE(*encoded, QByteArray("\xEF\xBB\xBFok ") + lacking.toUtf8() + QByteArray("\r\nend"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    QString error;
    QVERIFY(write_file_whole(path, *encoded, &error));
    const TextFileRead read = read_text_file(path);
    QVERIFY2(read.text, qPrintable(read.error));
    QCOMPARE(*read.text, QStringLiteral("ok ") + lacking + QStringLiteral("\nend"));

    // Half a surrogate pair, which not even UTF-8 holds, is still refused.
    QVERIFY(!encode_text_file(lacking + QChar(0xd800), &unencodable));
    QCOMPARE(unencodable, QString(QChar(0xd800)));
}

void Win32LayerTest::undecodable_file_is_refused() {
    const unsigned cp = platform::system_code_page();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 936: a lead byte without its trail byte; 1252: bytes the page leaves undefined.
    f.write(cp == 936 ? QByteArray("ab\x81\x20") : QByteArray("ab\x81\x8d\x8f\x90\x9d"));
    f.close();
    const TextFileRead read = read_text_file(path);
    if (cp == 1252 && read.text) {
        QSKIP("this system's code page 1252 maps every byte to a character");
    }
    QVERIFY(!read.text);
    QVERIFY(!read.error.isEmpty());
}

// The models' runtime imports the Visual C++ runtime's DLLs by name; a DLL of such a name in
// the working folder (where vt_config.ini is kept, any folder the program was started in) must
// never be what it gets.
void Win32LayerTest::library_imports_never_from_the_working_folder() {
    QTemporaryDir folder;
    QTemporaryDir working;
    QVERIFY(folder.isValid() && working.isValid());
    const QDir beside(QStringLiteral(KESTRUNE_PROBE_BESIDE));
    const QDir stand_in(QStringLiteral(KESTRUNE_PROBE_WORKING));
    QVERIFY(QFile::copy(beside.filePath(QStringLiteral("probe_library.dll")),
                        folder.filePath(QStringLiteral("probe_library.dll"))));
    QVERIFY(QFile::copy(beside.filePath(QStringLiteral("probe_dependency.dll")),
                        folder.filePath(QStringLiteral("probe_dependency.dll"))));
    QVERIFY(QFile::copy(stand_in.filePath(QStringLiteral("probe_dependency.dll")),
                        working.filePath(QStringLiteral("probe_dependency.dll"))));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    platform::restrict_library_search();
    QString error;
    const bool loaded =
        platform::load_library_beside(folder.filePath(QStringLiteral("probe_library.dll")), &error);
    QDir::setCurrent(before);
    QVERIFY2(loaded, qPrintable(error));
    const HMODULE library = GetModuleHandleW(L"probe_library.dll");
    QVERIFY(library != nullptr);
    // Through void*, as a function's address of another type is cast.
    const auto where = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(library, "probe_library_where")));
    QVERIFY(where != nullptr);
    QCOMPARE(QString::fromLatin1(where()), QStringLiteral("beside"));
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Win32LayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_win32_layer.moc"
