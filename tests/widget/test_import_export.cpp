/*
 * Drives the import, drop, clipboard and export commands of the app and checks what they leave in
 * the pane, on the clipboard, on disk and in the web requests. Each data row gets a new TestApp
 * and a new temporary folder. A test queues the path the fake file dialog shall return, runs one
 * command, then reads what the fakes recorded: the dialogs asked for, the message boxes and the
 * requests. The answer must be queued before the command runs. The last tests use
 * SystemFileDialogs itself, to check in which folder its dialogs open.
 */
#include "app/app.h"
#include "app/pane.h"
#include "app/system_ports.h"
#include "core/geometry.h"
#include "platform/system_text.h"
#include "support/fake_ports.h"

#include <QClipboard>
#include <QDirIterator>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QToolButton>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Must stay the same as the words in the JSON that init() lets the fake service answer with. Tests
// that compare a reading with the pane look for exactly this text.
const QString kRecognised = QStringLiteral("识别结果");

// A QR code: were the import to decode pictures itself, its text would show instead of the
// service's.
// Text as a file in the system's code page holds it (UTF-8 but on Windows).
QByteArray in_code_page(const char* utf8) {
    // toLocal8Bit() does not report characters the code page lacks, so give it only text that the
    // code page can hold.
    return QString::fromUtf8(utf8).toLocal8Bit();
}

// The import has to drop these three bytes from the text. The export has to write them where it
// falls back to UTF-8 on a system with another code page.
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// Gives empty bytes if the fixture cannot be opened. initTestCase() turns that into one clear
// failure before any test could write an empty "picture".
QByteArray qr_picture() {
    QFile f(QStringLiteral(KESTRUNE_TEST_SUPPORT_DIR "/../fixtures/codes/qr_ascii.png"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Not a picture at all, and its Base64 text holds "+", "/" and "=".
const QByteArray kNotAPicture = QByteArray::fromHex("fbffbf00ff0d0a1a0a0dfe");

// Sets `arrived` as well as the status, which sets it apart from the plain HttpResponse{} that
// init() returns for addresses it does not know.
HttpResponse answer(const QByteArray& body) {
    HttpResponse r;
    r.arrived = true;
    r.status = 200;
    r.body = body;
    return r;
}

// Flattens each filter to "label|patterns", so that QCOMPARE compares plain string lists and can
// print the entry that differs. The order of the filters counts too.
QStringList filter_texts(const QList<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) {
        out << f.label + QLatin1Char('|') + f.patterns;
    }
    return out;
}

// The comparison is exact, down to the case: "Text files" when opening, but "Text Files" when
// saving.
const QStringList kOpenFilters{"Image files|*.jpg;*.png;*.gif", "Text files|*.txt"};
const QStringList kPictureFilters{"Image Files|*.jpg;*.jpeg;*.png"};
const QStringList kTextFilters{"Text Files|*.txt"};

// Inserts at the end of the document through a cursor of its own. setPlainText() would replace the
// whole content, and with it a picture that the test has put into the pane.
void type_text(Pane* pane, const QString& text) {
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

// False if the file cannot be opened or is written only in part. The folder must exist already,
// and an existing file is replaced. The file is closed on return, so the command under test sees
// all of it.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The marker keeps a file that cannot be read apart from an empty one, which would otherwise look
// the same in a snapshot.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Percent-encoding makes line ends and non-ASCII bytes visible and keeps an entry on one line:
// "a\r\nb" becomes "a%0D%0Ab". Blanks and angle brackets are left alone, so that "<dir>" stays
// readable.
QString entry(const QString& rel, const QByteArray& content) {
    return rel + QStringLiteral(" = ") + QString::fromLatin1(content.toPercentEncoding(" <>"));
}

// Everything below a folder, sorted: "relative path = content" ("<dir>" for a folder).
QStringList snapshot(const QString& root) {
    QStringList out;
    // Hidden entries are included, so a temporary file left behind under a dotted name shows up as
    // well.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        out << entry(QDir(root).relativeFilePath(info.filePath()),
                     info.isDir() ? QByteArray("<dir>") : read_file(info.filePath()));
    }
    // The iterator promises no order. Lists compared with a snapshot must be sorted in the same
    // way.
    out.sort();
    return out;
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot X once for each row of
// X_data(). init() and cleanup() enclose each row, so no row sees the files, requests or boxes of
// another.
class ImportExportTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY2(!qr_picture().isEmpty(), "the QR fixture is missing"); }
    void init();
    void cleanup();

    void import_data();
    void import();
    void import_failures_data();
    void import_failures();
    void import_several_files();
    void drop_files_data();
    void drop_files();
    void clipboard_picture_data();
    void clipboard_picture();
    void export_text_data();
    void export_text();
    void export_translation();
    void export_picture_data();
    void export_picture();
    void export_failures_data();
    void export_failures();
    void cancelled_export_data();
    void cancelled_export();
    void dialog_start_folder_data();
    void dialog_start_folder();
    void start_folders_of_the_system();
    void dialogs_open_in_their_start_folder();

  private:
    // An empty name stays empty, because an empty path is how the fake dialog reports a cancel.
    // filePath() would turn it into a path to the folder itself.
    QString path(const QString& name) const {
        return name.isEmpty() ? name : m_dir->filePath(name);
    }

    std::unique_ptr<TestApp> m_t;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void ImportExportTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_t = std::make_unique<TestApp>();
    // The answers are in place before start(), so a request sent while starting would be met as
    // well. Any other address gets a default HttpResponse with no JSON in it.
    m_t->web.answer = [](const HttpRequest& request) {
        if (request.url.path() == QLatin1String("/oauth/2.0/token")) {
            return answer(R"({"access_token": "24.token", "expires_in": 2592000})");
        }
        if (request.url.path() == QLatin1String("/rest/2.0/ocr/v1/general_basic")) {
            return answer(R"({"words_result_num": 1, "words_result": [{"words": "识别结果"}]})");
        }
        return HttpResponse{};
    };
    m_t->app->start();
    // Forgets whatever starting may have sent, so that the tests count only the requests of their
    // own command.
    m_t->web.requests.clear();
}

void ImportExportTest::cleanup() {
    // The app goes before the folder that its commands worked in. Left to the members' own
    // destruction, the folder would go first, as it is declared last.
    m_t.reset();
    m_dir.reset();
}

// `pane` is the text expected afterwards. A file that is passed over and a cancelled dialog both
// expect an empty pane, since the old content goes in either case. `recognised` tells whether the
// file is to reach the service.
void ImportExportTest::import_data() {
    QTest::addColumn<QString>("name");  // empty: the dialog is cancelled
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<bool>("recognised");

    const QByteArray qr = qr_picture();
    QTest::newRow(".txt") << "a.txt" << in_code_page("第一行\n第二行") << "第一行\n第二行" << false;
    QTest::newRow(".csv") << "table.csv" << in_code_page("名,值\n1,2\n") << "名,值\n1,2\n" << false;
    QTest::newRow(".py") << "tool.py" << in_code_page("print('你好')\n") << "print('你好')\n"
                         << false;
    // Each kind of line end becomes one line feed, and CR LF counts as one break, not two. The
    // "\r\n\r\n" before the last character therefore gives "\n\n", a single blank line.
    QTest::newRow("CR LF, lone CR, LF")
        << "breaks.txt" << in_code_page("一\r\n二\r三\n四\r\n\r\n五") << "一\n二\n三\n四\n\n五"
        << false;
    QTest::newRow("UTF-8 with a byte-order mark")
        << "marked.txt" << kUtf8Mark + QByteArray("第一行\r\n第二行 café") << "第一行\n第二行 café"
        << false;
    // Where the code page is not UTF-8, nothing in the file announces its encoding, so the import
    // has to find it out from the bytes.
    QTest::newRow("UTF-8 without a byte-order mark")
        << "notepad.txt" << QByteArray("第一行\n第二行 café\n") << "第一行\n第二行 café\n"
        << false;
    QTest::newRow("empty text file") << "empty.txt" << QByteArray() << QString() << false;
    // The extension is matched exactly, case included. Upper-case and unknown extensions are
    // passed over with no request and no box, even where the content is a good picture, as in the
    // .JPG row.
    QTest::newRow(".TXT") << "UPPER.TXT" << QByteArray("text") << QString() << false;
    QTest::newRow(".JPG") << "UPPER.JPG" << qr << QString() << false;
    QTest::newRow(".doc") << "letter.doc" << QByteArray("text") << QString() << false;
    QTest::newRow("no extension") << "README" << QByteArray("text") << QString() << false;
    QTest::newRow("cancelled") << QString() << QByteArray() << QString() << false;
    QTest::newRow(".png") << "code.png" << qr << kRecognised + "\n" << true;
    QTest::newRow(".jpg") << "code.jpg" << qr << kRecognised + "\n" << true;
    // The bytes are no picture, yet they are sent: the extension alone decides, and of two dots
    // the last one counts.
    QTest::newRow(".jpeg") << "x.y.jpeg" << kNotAPicture << kRecognised + "\n" << true;
    QTest::newRow(".gif") << "raw.gif" << kNotAPicture << kRecognised + "\n" << true;
}

void ImportExportTest::import() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, pane);
    QFETCH(bool, recognised);
    if (!name.isEmpty()) {
        QVERIFY(write_file(path(name), bytes));
    }
    App& a = *m_t->app;
    // Everything the import could touch is given a known state first: the wide window with the
    // translation pane, text in both panes, and text on the clipboard. The checks below then tell
    // a change from a value that was there by chance.
    a.root_width_950();
    a.text_bottom->setPlainText(QStringLiteral("stood here before"));
    a.text_bottom2->setPlainText(QStringLiteral("translation"));
    QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before"));
    m_t->files.answers << path(name);

    // The checks follow without waiting, so the whole import, service calls included, has to be
    // done when openfile() returns.
    a.openfile();

    QCOMPARE(m_t->files.asked.size(), std::size_t(1));
    QCOMPARE(m_t->files.asked[0].kind, QStringLiteral("open"));
    QCOMPARE(filter_texts(m_t->files.asked[0].filters), kOpenFilters);
    QCOMPARE(a.root->size(), kNarrowSize);
    QVERIFY(!a.text_bottom2->isVisible());
    QCOMPARE(a.text_bottom->toPlainText(), pane);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard before"));
    QVERIFY(m_t->clipboard.pictures.empty());
    QVERIFY(m_t->messages.boxes.empty());
    // Rows that recognise nothing must send no request at all, not even the one for the access
    // token.
    if (!recognised) {
        QVERIFY(m_t->web.requests.empty());
        return;
    }
    // Exactly two requests, the second being the recognition. A further one would mean that the
    // picture was sent twice or that some other service was called.
    QCOMPARE(m_t->web.requests.size(), std::size_t(2));
    const HttpRequest& sent = m_t->web.requests[1];
    QCOMPARE(sent.url.path(), QStringLiteral("/rest/2.0/ocr/v1/general_basic"));
    QVERIFY(sent.body.startsWith("image="));
    // Undoes the form field in turn: mid(6) drops "image=", then the percent escapes go, then the
    // Base64. The result must equal the file byte for byte, so the picture may not be re-encoded
    // on the way. kNotAPicture covers the awkward characters: its first bytes fb ff bf give
    // "+/+/", and its 11 bytes end in one "=".
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromPercentEncoding(sent.body.mid(6))), bytes);
}

void ImportExportTest::import_several_files() {
    QVERIFY(write_file(path("a.txt"), in_code_page("第一行\n第二行")));
    QVERIFY(write_file(path("code.png"), qr_picture()));
    QVERIFY(write_file(path("letter.doc"), QByteArray("text")));
    QVERIFY(write_file(path("UPPER.TXT"), QByteArray("text")));
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("stood here before"));
    QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before"));
    // `several` queues one list for one dialog, where `answers` queues single paths. gone.txt is
    // never written, so it stands for a file that vanished after it was picked.
    m_t->files.several << QStringList{path("a.txt"), path("code.png"), path("letter.doc"),
                                      path("UPPER.TXT"), path("gone.txt")};

    a.openfile();

    // Each file below its name, in the order picked; the dialog's exact extensions still
    // rule (a .doc and an upper-case .TXT are passed over), and a file that cannot be read
    // says so in its place, without a box for each.
    const QStringList lines = a.text_bottom->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 9), QStringList({"a.txt", "第一行", "第二行", "", "code.png", kRecognised,
                                           "", "gone.txt", lines.value(8)}));
    QVERIFY2(!lines.value(8).isEmpty(), qPrintable(lines.join('|')));
    QVERIFY(m_t->messages.boxes.empty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard before"));
    // One of the five files is a picture that gets read, which makes two requests in all.
    QCOMPARE(m_t->web.requests.size(), std::size_t(2));
}

// A single dropped file shows its content alone, while several get their names as headings. Unlike
// in the dialog, upper-case extensions are accepted here. "笔记\n" already ends its line, so only
// one blank line follows it before the next name.
void ImportExportTest::drop_files_data() {
    QTest::addColumn<bool>("on_pane");  // else on the toolbar's row
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("pane");
    QTest::newRow("a photo named as a camera names it, on the pane")
        << true << QStringList{"IMG_0001.JPG"} << kRecognised + "\n";
    QTest::newRow("a text file with an upper-case extension, on the toolbar")
        << false << QStringList{"NOTES.TXT"} << "笔记\n";
    QTest::newRow("two files") << true << QStringList{"NOTES.TXT", "IMG_0001.JPG"}
                               << "NOTES.TXT\n笔记\n\nIMG_0001.JPG\n" + kRecognised + "\n";
}

void ImportExportTest::drop_files() {
    QFETCH(bool, on_pane);
    QFETCH(QStringList, files);
    QFETCH(QString, pane);
    QVERIFY(write_file(path("IMG_0001.JPG"), qr_picture()));
    QVERIFY(write_file(path("NOTES.TXT"), in_code_page("笔记\n")));
    App& a = *m_t->app;
    a.root_width_950();
    a.text_bottom->setPlainText(QStringLiteral("stood here before"));
    a.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(a.root));
    // A scroll area receives drops on its viewport, so the event goes there and not to the pane
    // itself. The other target is a button on the toolbar.
    QWidget* target = on_pane ? a.text_bottom->viewport() : a.button("bitmap3");
    QList<QUrl> urls;
    for (const QString& name : files)
        urls << QUrl::fromLocalFile(path(name));
    QMimeData data;
    data.setUrls(urls);
    // File managers put the paths in the text as well: the pane must not take them as text.
    data.setText(urls.front().toLocalFile());
    const QPoint at = target->rect().center();
    // The events are sent straight to the widget, without a real drag. They only point to `data`,
    // which must therefore live until both have been handled.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    // Polls, because the files may be read only after the drop event has returned.
    QTRY_COMPARE(a.text_bottom->toPlainText(), pane);
    QCOMPARE(a.root->size(), kNarrowSize);
    // Nothing but the reading went out; a drop reads as the import reads.
    QCOMPARE(m_t->web.requests.size(), std::size_t(files.contains("IMG_0001.JPG") ? 2 : 0));

    // Text dragged from another program still lands in the pane as text.
    a.text_bottom->clear();
    // This data carries no URLs, which is what sets it apart from dropped files. It goes to the
    // pane in every row. `at` may have come from the button, but in an empty pane the text ends up
    // in the same place wherever it is dropped.
    QMimeData text;
    text.setText(QStringLiteral("dragged text"));
    QDragEnterEvent text_enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.text_bottom->viewport(), &text_enter);
    QDropEvent text_drop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.text_bottom->viewport(), &text_drop);
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("dragged text"));
}

// An empty `clipboard` or `note` means that the test does not check it, not that it has to be
// empty.
void ImportExportTest::clipboard_picture_data() {
    QTest::addColumn<QImage>("picture");  // null: none on the clipboard
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("note");
    QImage code;
    QVERIFY(code.loadFromData(qr_picture()));
    // Plain white is enough: it holds no code, so it must go to the service, and the fake answers
    // the same whatever the picture shows.
    QImage text_picture(300, 60, QImage::Format_RGB32);
    text_picture.fill(Qt::white);
    QTest::newRow("a QR code: its text, the clipboard as recognise mode leaves it")
        << code << QStringLiteral("https://kestrune.example/ocr?v=1") << QString() << QString();
    QTest::newRow("text: read, and copied in place of the picture")
        << text_picture << kRecognised + "\n"
        << kRecognised << QString();
    QTest::newRow("nothing on the clipboard: a note, the pane as it was")
        << QImage() << QStringLiteral("stood here before") << QString()
        << QStringLiteral("剪贴板上没有图片。");
}

void ImportExportTest::clipboard_picture() {
    QFETCH(QImage, picture);
    QFETCH(QString, pane);
    QFETCH(QString, clipboard);
    QFETCH(QString, note);
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("stood here before"));
    QClipboard* board = QGuiApplication::clipboard();
    // Puts text there instead of clearing the clipboard, so the row covers a clipboard that is in
    // use but holds no picture.
    if (picture.isNull())
        board->setText(QStringLiteral("words, no picture"));
    else
        board->setImage(picture);

    a.read_clipboard_picture();

    // Both sides are trimmed, so a line feed at the end makes no difference in this test, unlike
    // in import().
    QCOMPARE(a.text_bottom->toPlainText().trimmed(), pane.trimmed());
    if (!clipboard.isEmpty())
        QCOMPARE(board->text().trimmed(), clipboard);
    if (!note.isEmpty())
        QCOMPARE(a.label_end2->text(), note);
    // The picture has to come from the clipboard alone, without a capture of the screen.
    QCOMPARE(m_t->screen.grabs, 0);
}

void ImportExportTest::import_failures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    // Not UTF-8 for two reasons: ff and fe never occur in it, and c3 must be followed by a byte
    // from 80 to bf, but "(" is 28.
    QTest::newRow("not valid in the code page")
        << "bad.txt" << QByteArray("ab\xff\xfe cd \xc3(") << true;
    QTest::newRow("Latin-1 text") << "latin.csv" << QByteArray("caf\xe9 cr\xe8me") << true;
    QTest::newRow("missing text file") << "gone.txt" << QByteArray() << false;
    QTest::newRow("missing picture") << "gone.png" << QByteArray() << false;
    // The name passes as a picture, but reading it fails. `bytes` is not used for this row, since
    // the test makes a folder.
    QTest::newRow("folder named like a picture") << "folder.jpg" << QByteArray() << true;
}

void ImportExportTest::import_failures() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    if (exists && name.endsWith(QLatin1String(".jpg"))) {
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    } else if (exists) {
        QVERIFY(write_file(path(name), bytes));
    }
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("stood here before"));
    m_t->files.answers << path(name);

    a.openfile();

    // A failed import still empties the pane and shows exactly one warning. A picture that cannot
    // be read must be noticed before the service is called, so no request may go out, not even for
    // a token.
    QCOMPARE(a.text_bottom->toPlainText(), QString());
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes[0].kind, QStringLiteral("warning"));
    QVERIFY(m_t->web.requests.empty());
}

// `typed` is the path that the dialog returns and `written` the file that must exist afterwards.
// They differ where no extension was typed.
void ImportExportTest::export_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("existing");  // at `written` before the export
    QTest::addColumn<QByteArray>("bytes");

    // White space goes at both ends, the ideographic space U+3000 included, but the blank line
    // inside stays. Each line feed is written as CR LF, so "\n\n" between the two lines becomes
    // "\r\n\r\n".
    QTest::newRow("framed by white space")
        << "\n\n  \u3000第一行\n\n第二行 \t\n\u3000 \n\n"
        << "out.txt"
        << "out.txt" << QByteArray() << in_code_page("第一行\r\n\r\n第二行");
    // Not in a code page of Windows' but UTF-8 with its mark, which Notepad reads.
    QTest::newRow("text the code page cannot hold")
        << "中文 ő🙂\n第二行"
        << "out.txt"
        << "out.txt" << QByteArray()
        << (platform::system_code_page() == 65001 ? QByteArray() : kUtf8Mark) +
               QByteArray("中文 ő🙂\r\n第二行");
    // An empty export still creates the file, with no bytes in it. The next row comes to the same
    // once its white space has been trimmed away.
    QTest::newRow("empty pane") << QString() << "out.txt"
                                << "out.txt" << QByteArray() << QByteArray();
    QTest::newRow("white space only") << " \n\u3000\t\n"
                                      << "out.txt"
                                      << "out.txt" << QByteArray() << QByteArray();
    QTest::newRow("no extension typed") << "abc"
                                        << "out"
                                        << "out.txt" << QByteArray() << QByteArray("abc");
    // The dot in "dir.d" must not pass for an extension: only the file name is looked at, and
    // "out" has none.
    QTest::newRow("dot only in the folder name")
        << "abc"
        << "dir.d/out"
        << "dir.d/out.txt" << QByteArray() << QByteArray("abc");
    QTest::newRow("another extension typed") << "abc"
                                             << "notes.md"
                                             << "notes.md" << QByteArray() << QByteArray("abc");
    // The old file is longer than the new text. Were it overwritten without being cut, the rest of
    // its 5000 letters would follow "end".
    QTest::newRow("longer existing file")
        << "short\nend"
        << "out.txt"
        << "out.txt" << QByteArray(5000, 'x') << QByteArray("short\r\nend");
}

void ImportExportTest::export_text() {
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, bytes);
    QVERIFY(QDir().mkpath(QFileInfo(path(written)).absolutePath()));
    if (!existing.isEmpty()) {
        QVERIFY(write_file(path(written), existing));
    }
    App& a = *m_t->app;
    a.text_bottom->setPlainText(text);
    // Read back from the pane instead of using `text`, as the document may hold line breaks in a
    // form of its own. The export must leave exactly this behind.
    const QString before = a.text_bottom->toPlainText();
    m_t->files.answers << path(typed);

    a.save_file();

    QCOMPARE(m_t->files.asked.size(), std::size_t(1));
    QCOMPARE(m_t->files.asked[0].kind, QStringLiteral("save"));
    QCOMPARE(filter_texts(m_t->files.asked[0].filters), kTextFilters);
    QCOMPARE(m_t->files.asked[0].default_extension, QStringLiteral(".txt"));
    QVERIFY(m_t->messages.boxes.empty());
    // Only the one file, nothing under the typed name if it differs, no leftovers.
    QStringList expected{entry(written, bytes)};
    // A snapshot lists folders too, so "dir.d/out.txt" brings the entry "dir.d = <dir>" with it.
    if (written.contains(QLatin1Char('/'))) {
        expected << entry(QFileInfo(written).path(), "<dir>");
    }
    expected.sort();
    QCOMPARE(snapshot(m_dir->path()), expected);
    QCOMPARE(a.text_bottom->toPlainText(), before);
    QCOMPARE(a.root->size(), kNarrowSize);
}

void ImportExportTest::export_translation() {
    App& a = *m_t->app;
    a.root_width_950();
    // The main pane's content, a picture even, has no part in it.
    make_picture_pane(a, pattern_image(QSize(20, 10)));
    type_text(a.text_bottom, QStringLiteral("main pane"));
    a.text_bottom2->setPlainText(QStringLiteral("\nTranslated A\nB\n"));
    m_t->files.answers << path(QStringLiteral("translation"));

    a.save_file2();

    QCOMPARE(m_t->files.asked.size(), std::size_t(1));
    QCOMPARE(m_t->files.asked[0].kind, QStringLiteral("save"));
    QCOMPARE(filter_texts(m_t->files.asked[0].filters), kTextFilters);
    QCOMPARE(m_t->files.asked[0].default_extension, QStringLiteral(".txt"));
    QVERIFY(m_t->messages.boxes.empty());
    // The rules of the main export hold here too: .txt is added to the bare name, the outer line
    // feeds go and the inner one becomes CR LF. The trimming is for the file only, so the pane
    // keeps its text.
    QCOMPARE(snapshot(m_dir->path()),
             QStringList{entry(QStringLiteral("translation.txt"), "Translated A\r\nB")});
    QCOMPARE(a.root->size(), kWideSize);
    QCOMPARE(a.text_bottom2->toPlainText(), QStringLiteral("\nTranslated A\nB\n"));
}

void ImportExportTest::export_picture_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow(".png") << "shot.png"
                          << "shot.png" << QByteArray("png");
    QTest::newRow(".jpg") << "shot.jpg"
                          << "shot.jpg" << QByteArray("jpeg");
    QTest::newRow(".jpeg") << "shot.jpeg"
                           << "shot.jpeg" << QByteArray("jpeg");
    // Without an extension a picture becomes a PNG, where a text would get .txt.
    QTest::newRow("no extension typed") << "shot"
                                        << "shot.png" << QByteArray("png");
}

void ImportExportTest::export_picture() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    App& a = *m_t->app;
    const QImage shot = pattern_image(QSize(37, 23));
    make_picture_pane(a, shot);
    // Text beside the picture must not turn this into a text export. The picture filters checked
    // below show which kind was chosen.
    type_text(a.text_bottom, QStringLiteral("typed beside it"));
    m_t->files.answers << path(typed);

    a.save_file();

    QCOMPARE(m_t->files.asked.size(), std::size_t(1));
    QCOMPARE(m_t->files.asked[0].kind, QStringLiteral("save"));
    QCOMPARE(filter_texts(m_t->files.asked[0].filters), kPictureFilters);
    QCOMPARE(m_t->files.asked[0].default_extension, QStringLiteral(".png"));
    QVERIFY(m_t->messages.boxes.empty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{written});
    QImageReader reader(path(written));
    // Without this the reader would be guided by the extension, and a PNG saved under a .jpg name
    // could go unnoticed.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    const QImage back = reader.read();
    QCOMPARE(back.size(), shot.size());
    // PNG keeps every pixel, so the picture must come back unchanged. JPEG is lossy, so for it
    // only the format and the size are compared.
    if (format == "png") {
        QCOMPARE(back.convertToFormat(shot.format()), shot);
    }
}

void ImportExportTest::export_failures_data() {
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("existing");  // at `typed` before the export
    QTest::addColumn<QString>("named");        // the warning names this

    // Half of a surrogate pair is not a character and has no valid form in UTF-8 either. The
    // export therefore cannot fall back to UTF-8 as it does for other text that the code page
    // lacks.
    const QString surrogate = QStringLiteral("ok ") + QChar(0xD800) + QStringLiteral(" ok");
    QTest::newRow("text the code page cannot hold")
        << false << surrogate << "out.txt" << QByteArray() << QString(QChar(0xD800));
    QTest::newRow("text the code page cannot hold, over a file")
        << false << surrogate << "out.txt" << QByteArray("old content") << QString(QChar(0xD800));
    QTest::newRow("text into a missing folder") << false << "text"
                                                << "nowhere/out.txt" << QByteArray() << QString();
    // "<dir>" in `existing` is not content but asks the test to make a folder of that name. An
    // empty value leaves the path free.
    QTest::newRow("text onto a folder") << false << "text"
                                        << "taken.txt" << QByteArray("<dir>") << QString();
    QTest::newRow("picture into a missing folder")
        << true << QString() << "nowhere/shot.png" << QByteArray() << QString();
    QTest::newRow("picture onto a folder")
        << true << QString() << "taken.png" << QByteArray("<dir>") << QString();
    // An extension outside the picture filters is refused with a warning; no other format is put
    // in its place.
    QTest::newRow("picture as .bmp")
        << true << QString() << "shot.bmp" << QByteArray() << QString();
    QTest::newRow("picture as .txt, over a file")
        << true << QString() << "shot.txt" << QByteArray("old content") << QString();
}

void ImportExportTest::export_failures() {
    QFETCH(bool, picture);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QByteArray, existing);
    QFETCH(QString, named);
    if (existing == "<dir>") {
        QVERIFY(QDir(m_dir->path()).mkdir(typed));
    } else if (!existing.isEmpty()) {
        QVERIFY(write_file(path(typed), existing));
    }
    App& a = *m_t->app;
    if (picture) {
        make_picture_pane(a, pattern_image(QSize(37, 23)));
    }
    type_text(a.text_bottom, text);
    const QStringList before = snapshot(m_dir->path());
    m_t->files.answers << path(typed);

    a.save_file();

    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes[0].kind, QStringLiteral("warning"));
    // contains() is true for an empty string, so this check only bites in the rows that name the
    // character which could not be written.
    QVERIFY2(m_t->messages.boxes[0].text.contains(named), qPrintable(m_t->messages.boxes[0].text));
    // A failed export changes nothing on disk. An old file keeps its content, so it may not be cut
    // before the text is known to be writable, and no temporary file or new folder may remain.
    QCOMPARE(snapshot(m_dir->path()), before);
}

void ImportExportTest::cancelled_export_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("text") << "save_file";
    QTest::newRow("picture") << "save_file picture";
    QTest::newRow("translation") << "save_file2";
}

void ImportExportTest::cancelled_export() {
    QFETCH(QString, command);
    App& a = *m_t->app;
    a.root_width_950();
    // "save_file picture" is no command of the app: the suffix only asks for a picture in the
    // pane, and save_file() runs as it does for text.
    if (command.endsWith(QLatin1String("picture"))) {
        make_picture_pane(a, pattern_image(QSize(37, 23)));
    }
    type_text(a.text_bottom, QStringLiteral("main"));
    a.text_bottom2->setPlainText(QStringLiteral("translation"));
    // The HTML also records an image in the pane, which toPlainText() would not tell apart from
    // another.
    const QString main_before = a.text_bottom->toHtml();
    const QString working_before = QDir(m_t->working_dir).entryList().join('|');

    // No path was queued, so the fake dialog has none to return, as after a cancel.
    if (command == QLatin1String("save_file2")) {
        a.save_file2();
    } else {
        a.save_file();
    }

    QCOMPARE(m_t->files.asked.size(), std::size_t(1));
    QVERIFY(m_t->messages.boxes.empty());
    QVERIFY(snapshot(m_dir->path()).empty());
    QCOMPARE(QDir(m_t->working_dir).entryList().join('|'), working_before);
    // Adding the default extension to the empty path of a cancelled dialog would create a file
    // named just ".txt" or ".png". On Unix the leading dot hides it from the plain entryList()
    // above, hence this check of its own.
    QVERIFY(!QFileInfo::exists(QStringLiteral(".txt")) &&
            !QFileInfo::exists(QStringLiteral(".png")));
    QCOMPARE(a.text_bottom->toHtml(), main_before);
    QCOMPARE(a.text_bottom2->toPlainText(), QStringLiteral("translation"));
    QCOMPARE(a.root->size(), kWideSize);
}

// Imports and exports each remember their own last folder. Without one, or if it has gone, the
// start is Pictures for an import and Documents for an export, and the home folder if that is
// missing too.
void ImportExportTest::dialog_start_folder_data() {
    QTest::addColumn<QString>("kind");          // of the next dialog: "import" or "export"
    QTest::addColumn<QStringList>("folders");   // made beforehand
    QTest::addColumn<QStringList>("returned");  // "kind:path" by earlier dialogs, in order
    QTest::addColumn<QString>("removed");       // afterwards, before the next dialog
    QTest::addColumn<QString>("expected");

    const QStringList both{"Pictures", "Documents", "home"};
    QTest::newRow("import, the first time")
        << "import" << both << QStringList() << QString() << "Pictures";
    QTest::newRow("export, the first time")
        << "export" << both << QStringList() << QString() << "Documents";
    QTest::newRow("import, no Pictures folder")
        << "import" << QStringList{"Documents", "home"} << QStringList() << QString() << "home";
    QTest::newRow("export, no Documents folder")
        << "export" << QStringList{"Pictures", "home"} << QStringList() << QString() << "home";
    QTest::newRow("import after an import")
        << "import" << both + QStringList{"shots"} << QStringList{"import:shots/a.png"} << QString()
        << "shots";
    QTest::newRow("export after an export to a new file")
        << "export" << both + QStringList{"out"} << QStringList{"export:out/notes.txt"} << QString()
        << "out";
    QTest::newRow("the later of two imports")
        << "import" << both + QStringList{"a", "b"}
        << QStringList{"import:a/x.png", "import:b/y.png"} << QString() << "b";
    QTest::newRow("import after an export only")
        << "import" << both + QStringList{"out"} << QStringList{"export:out/notes.txt"} << QString()
        << "Pictures";
    QTest::newRow("export after an import only")
        << "export" << both + QStringList{"shots"} << QStringList{"import:shots/a.png"} << QString()
        << "Documents";
    QTest::newRow("a cancelled import forgets nothing")
        << "import" << both + QStringList{"shots"} << QStringList{"import:shots/a.png", "import:"}
        << QString() << "shots";
    // A remembered folder that no longer exists leads back to Pictures, not straight to the home
    // folder.
    QTest::newRow("the last folder removed since")
        << "import" << both + QStringList{"shots"} << QStringList{"import:shots/a.png"} << "shots"
        << "Pictures";
}

void ImportExportTest::dialog_start_folder() {
    QFETCH(QString, kind);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, returned);
    QFETCH(QString, removed);
    QFETCH(QString, expected);
    const auto kind_of = [](QStringView name) {
        return name == u"import" ? SystemFileDialogs::Kind::Import
                                 : SystemFileDialogs::Kind::Export;
    };
    const QDir root(m_dir->path());
    for (const QString& folder : folders) {
        QVERIFY(root.mkpath(folder));
    }
    SystemFileDialogs files(path(QStringLiteral("Pictures")), path(QStringLiteral("Documents")),
                            path(QStringLiteral("home")));
    for (const QString& answer : returned) {
        const qsizetype colon = answer.indexOf(QLatin1Char(':'));
        // For "import:shots/a.png" the colon is at 6, so the kind is "import" and the path
        // "shots/a.png". "import:" leaves an empty path, which is a cancelled dialog. The files
        // themselves are never made, so remember() has to work from the path alone.
        files.remember(kind_of(QStringView(answer).left(colon)), path(answer.mid(colon + 1)));
    }
    if (!removed.isEmpty()) {
        QVERIFY(QDir(path(removed)).removeRecursively());
    }

    // Both sides are cleaned, so that a trailing or doubled slash does not count as a difference.
    QCOMPARE(QDir::cleanPath(files.start_folder(kind_of(kind))), QDir::cleanPath(path(expected)));
}

void ImportExportTest::start_folders_of_the_system() {
#ifdef Q_OS_WIN
    QSKIP("the user's folders on Windows are the system's known folders, not below %HOME%");
#else
    // A home folder of the test's own, and with test mode no user-dirs.dirs of this machine
    // names the user's folders: they are "Pictures" and "Documents" in the home folder.
    const QByteArray home_before = qgetenv("HOME");
    // HOME has to be changed before a SystemFileDialogs is made, since that is left to find the
    // user's folders by itself here.
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    QStandardPaths::setTestModeEnabled(true);
    // A failed QCOMPARE returns from the function at once. The guard resets HOME and the test mode
    // on that way out too, or later tests would run with a home folder that has been deleted.
    const auto restore = qScopeGuard([&] {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("HOME", home_before);
    });

    SystemFileDialogs none;
    QCOMPARE(QDir::cleanPath(none.start_folder(SystemFileDialogs::Kind::Import)),
             QDir::cleanPath(m_dir->path()));
    QCOMPARE(QDir::cleanPath(none.start_folder(SystemFileDialogs::Kind::Export)),
             QDir::cleanPath(m_dir->path()));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Pictures")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Documents")));
    // A new object made after the folders exist, so the result does not depend on whether they are
    // looked up on construction or on use.
    SystemFileDialogs both;
    QCOMPARE(QDir::cleanPath(both.start_folder(SystemFileDialogs::Kind::Import)),
             QDir::cleanPath(path(QStringLiteral("Pictures"))));
    QCOMPARE(QDir::cleanPath(both.start_folder(SystemFileDialogs::Kind::Export)),
             QDir::cleanPath(path(QStringLiteral("Documents"))));
#endif
}

void ImportExportTest::dialogs_open_in_their_start_folder() {
#ifdef Q_OS_WIN
    QSKIP("on Windows the file dialogs are the system's own, out of the test's reach");
#else
    const QDir root(m_dir->path());
    for (const char* folder : {"Pictures", "Documents", "home", "shots", "out"}) {
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    }
    // The open dialog accepts only a file that exists. out/new.txt needs no such preparation, as a
    // save dialog takes a new name.
    QVERIFY(write_file(path(QStringLiteral("shots/a.png")), qr_picture()));
    SystemFileDialogs files(path(QStringLiteral("Pictures")), path(QStringLiteral("Documents")),
                            path(QStringLiteral("home")));
    const QList<FileFilter> pictures{{QStringLiteral("Image files"), QStringLiteral("*.png")}};
    const QList<FileFilter> texts{{QStringLiteral("Text Files"), QStringLiteral("*.txt")}};
    QWidget* parent = m_t->app->root;

    // Notes where the next dialog opened, then picks `answer` in it (empty: cancels it).
    // Should the dialog not close, or open late, it is cancelled, so the test goes on and
    // fails; the timers go with `scope` at the end of the test.
    QObject scope;
    QString opened_in;
    // Must be called before the dialog is opened: open_files() and save_file() block until it
    // closes, and the timers fire in the dialog's own event loop meanwhile.
    const auto answer_with = [&](const QString& answer) {
        opened_in = QStringLiteral("(no dialog)");
        QTimer::singleShot(5000, &scope, [] {
            if (auto* late = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                late->reject();
            }
        });
        QTimer::singleShot(300, &scope, [&opened_in, answer] {
            // A QPointer, because accept() may end the life of the dialog. It is then null when it
            // is looked at again below.
            QPointer<QFileDialog> dialog =
                qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            opened_in = QDir::cleanPath(dialog->directory().absolutePath());
            // The import's dialog takes several files at once.
            if (dialog->acceptMode() == QFileDialog::AcceptOpen &&
                dialog->fileMode() != QFileDialog::ExistingFiles)
                opened_in += QStringLiteral(" (one file only)");
            if (answer.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed in, as the user would; selectFile() leaves the name field alone while it
            // has the focus.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                opened_in += QStringLiteral(" (no name field)");
                dialog->reject();
                return;
            }
            name->setText(answer);
            // accept() is virtual, so QFileDialog's version still runs and checks the name. It may
            // refuse the name and leave the dialog open.
            static_cast<QDialog*>(dialog.data())->accept();  // QFileDialog hides it
            // A dialog that is still open did not accept the name. It is cancelled so that the
            // blocked call returns, and the note added to opened_in makes the comparison fail with
            // the reason in it.
            if (dialog && dialog->isVisible()) {
                opened_in += QStringLiteral(" (did not take %1)").arg(answer);
                dialog->reject();
            }
        });
    };

    // The four dialogs build on each other. The import starts in Pictures and picks from shots;
    // the export after it still starts in Documents and picks out. The two cancelled dialogs then
    // open in shots and out, which shows that each kind remembered its own folder.
    answer_with(path(QStringLiteral("shots/a.png")));
    // value(0) gives an empty string if the dialog was cancelled, so the comparison fails instead
    // of reading past the end of an empty list.
    QCOMPARE(QDir::cleanPath(files.open_files(parent, pictures).value(0)),
             path(QStringLiteral("shots/a.png")));
    QCOMPARE(opened_in, path(QStringLiteral("Pictures")));

    answer_with(path(QStringLiteral("out/new.txt")));
    QCOMPARE(QDir::cleanPath(files.save_file(parent, texts, QStringLiteral(".txt"))),
             path(QStringLiteral("out/new.txt")));
    QCOMPARE(opened_in, path(QStringLiteral("Documents")));

    answer_with(QString());
    // A cancelled open dialog returns an empty list, while a cancelled save dialog returns an
    // empty string.
    QCOMPARE(files.open_files(parent, pictures), QStringList());
    QCOMPARE(opened_in, path(QStringLiteral("shots")));

    answer_with(QString());
    QCOMPARE(files.save_file(parent, texts, QStringLiteral(".txt")), QString());
    QCOMPARE(opened_in, path(QStringLiteral("out")));
#endif
}

QTEST_MAIN(ImportExportTest)
#include "test_import_export.moc"
