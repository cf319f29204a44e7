/*
 * Drives the API key dialog inside a whole App built on fake ports and checks its look, its
 * prefilled values, what saving writes to vt_config.ini and what the user is told. A test first
 * writes the file it needs, then calls start(), since the program takes its settings from the file
 * at that point. It opens the dialog through the toolbar button, edits the fields and clicks the
 * save button. Outcomes are read from the file's bytes, the recorded message boxes, the running
 * App and a newly opened dialog, which may differ: a saved key pair reaches the file at once but
 * the App only at its next start.
 */
#include "app/app.h"
#include "app/config_dialog.h"
#include "app/key_fields.h"
#include "core/credentials.h"
#include "core/embedded_images.h"
#include "platform/owner_only_file.h"
#include "support/fake_ports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <csignal>
#endif

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Default pairs that differ from anything a test writes, so a default that leaks into the
// dialog or a saved file shows.
DeploySettings test_settings() {
    // Only the two key pairs are replaced; the other settings, such as the tutorial address, keep
    // their compiled values. The OCR and translation pairs also differ from each other, so a
    // mix-up between the two services shows as well.
    DeploySettings s = DeploySettings::compiled_defaults();
    s.ocr_default = {QStringLiteral("DefaultOcrKey0123456789ab"),
                     QStringLiteral("DefaultOcrSecret0123456789abcdef")};
    s.translate_default = {QStringLiteral("DefaultMtKey0123456789abc"),
                           QStringLiteral("DefaultMtSecret0123456789abcdefg")};
    return s;
}

// Compared whole, line breaks and the empty third line included, both when the dialog opens and
// after a click on the label.
const QString kTutorialText = QStringLiteral(
    "百度文字识别及机器翻译API接口免费申请，点击查看教程\n"
    "申请百度文字识别和翻译可合用一个API接口\n"
    "\n"
    "(重要的事说三遍：免费、免费、免费)");

QString ini_path(const TestApp& t) {
    return QDir(t.working_dir).filePath(QStringLiteral("vt_config.ini"));
}

// A failed check in here ends only this helper, so the test is marked as failed but runs on. The
// QFile closes on return, so the program started afterwards finds the complete bytes.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The file's bytes with CR LF read as LF: on Windows the program writes CR LF (checked byte
// for byte by the credential store's own test).
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    // An unreadable file gives a marker instead of empty bytes, so a missing file cannot pass for
    // an empty one in a comparison.
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
#ifdef Q_OS_WIN
    bytes.replace("\r\n", "\n");
#endif
    return bytes;
}

// Counts visible dialogs only, so one that was closed but not yet deleted is left out.
QList<ConfigDialog*> open_dialogs() {
    QList<ConfigDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<ConfigDialog*>(w); d && d->isVisible()) {
            out.push_back(d);
        }
    }
    return out;
}

// Runs the toolbar's "配置" button and returns the dialog it opened, or null.
ConfigDialog* open_config(App& a) {
    // Several dialogs may be open at once, so the new one is recognised as the one absent from the
    // list taken before the click. Null means that the click opened none, as unusable_file
    // expects.
    const QList<ConfigDialog*> before = open_dialogs();
    a.button(QStringLiteral("bitmap8"))->click();
    for (ConfigDialog* d : open_dialogs()) {
        if (!before.contains(d)) {
            return d;
        }
    }
    return nullptr;
}

// A simulated click goes through the button as a user's would, and does nothing if the button is
// disabled.
void save(ConfigDialog* d) {
    QTest::mouseClick(d->save_button, Qt::LeftButton);
}

// No box may ever show a key or a secret.
void expect_no_value_shown(const RecordingMessages& messages, const QStringList& values) {
    for (const auto& box : messages.boxes) {
        for (const QString& v : values) {
            // Values under three characters are skipped, since "s" or "x" can occur in a message
            // by chance. The rest are compared trimmed because that is how they are stored: for "
            // paddedKey", a box showing "paddedKey" would already reveal it.
            if (v.trimmed().size() >= 3) {
                QVERIFY2(!box.text.contains(v.trimmed()) && !box.title.contains(v.trimmed()),
                         qPrintable(box.text));
            }
        }
    }
}

// The question mark demands at least one character after the name, so vt_config.ini itself is not
// listed but a sibling such as vt_config.ini.tmp is.
QStringList temp_leftovers(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("vt_config.ini?*")},
                               QDir::Files | QDir::Hidden | QDir::System);
}

#ifdef Q_OS_UNIX
// Makes every write of this process past `bytes` fail (EFBIG) until destroyed; unlike
// permission bits, this holds for root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns
        // an error that the program under test can handle.
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the
        // destructor raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // The limit is lifted before the signal handler comes back, so there is no moment when a long
    // write could kill the process. Both settings are process-wide and hit other files too, so
    // keep the object's scope as small as the write it is meant for.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }
    // Check this before relying on the limit: if setrlimit failed, writes succeed as usual and the
    // test would examine the wrong case.
    bool ok() const { return m_ok; }

  private:
    rlimit m_old{};
    void (*m_old_handler)(int) = nullptr;
    bool m_ok = false;
};
#endif

}  // namespace

// Qt Test calls init and cleanup around each test function and each of its data rows, so every row
// starts with a program of its own. Tests come in pairs where a _data slot supplies the rows that
// its namesake fetches.
class ConfigDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { m_t = std::make_unique<TestApp>(test_settings()); }
    void cleanup() { m_t.reset(); }

    void window_and_widgets();
    void prefill_data();
    void prefill();
    void tutorial_label_opens_page();
    void each_activation_opens_another_dialog();
    void save_keeps_other_sections();
    void save_creates_owner_only_file();
    void empty_fields_store_empty_values();
    void saved_pair_waits_for_next_start_data();
    void saved_pair_waits_for_next_start();
    void failed_write_data();
    void failed_write();
    void unusable_file_data();
    void unusable_file();
    void typed_values_data();
    void typed_values();
    void local_language_chosen();
    void keys_and_engine_chosen();

  private:
    // Kept apart from init so that a test can put vt_config.ini in the working directory before
    // the program reads it.
    App& start() {
        m_t->app->start();
        return *m_t->app;
    }
    // Owns the program for one row. App references and dialog pointers taken from it must not be
    // used after cleanup.
    std::unique_ptr<TestApp> m_t;
};

void ConfigDialogTest::window_and_widgets() {
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    QVERIFY(d->isWindow());
    QCOMPARE(d->windowTitle(), QStringLiteral("百度文字识别及机器翻译API接口配置"));
    // As wide as ever, and as tall as the keys below the fields need; the user cannot resize it.
    QCOMPARE(d->width(), 350);
    QVERIFY2(d->height() >= 180, qPrintable(QString::number(d->height())));
    // Equal minimum, maximum and current sizes are what keep the user from resizing the window.
    QCOMPARE(d->minimumSize(), d->size());
    QCOMPARE(d->maximumSize(), d->size());
    QCOMPARE(d->pos(), QPoint(600, 300));

    // Its own icon, the embedded one; the application keeps none.
    QImage expected;
    QVERIFY(expected.loadFromData(velk_ico32_bytes("vadivoze_ico"), "ICO"));
    // windowIcon() falls back to an inherited icon when a widget has none. This attribute is set
    // only if the dialog was given one itself, so the comparison below cannot pass on a borrowed
    // icon.
    QVERIFY(d->testAttribute(Qt::WA_SetWindowIcon));
    // Both sides are brought to one format first, because QImage compares formats as well as
    // pixels.
    QCOMPARE(d->windowIcon().pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32),
             expected.convertToFormat(QImage::Format_ARGB32));
    QVERIFY(QApplication::windowIcon().isNull());

    QCOMPARE(d->label_top_ad->text(), kTutorialText);
    QVERIFY(d->label_top_ad->alignment() & Qt::AlignHCenter);
    QVERIFY(d->label_top_ad->font().underline());
    // QFont returns the family that was asked for, not the one found, so this holds on a machine
    // without the font.
    QCOMPARE(d->label_top_ad->font().family(), QStringLiteral("宋体"));
    QVERIFY(d->Fram_1->isAncestorOf(d->label_top_ad));
    QVERIFY(d->Fram_2->isAncestorOf(d->text_api));
    QVERIFY(d->Fram_2->isAncestorOf(d->save_button));

    // Red text on light yellow, as drawn.
    const QImage frame = d->Fram_1->grab().toImage();
    QCOMPARE(QColor(frame.pixel(0, 0)), QColor(255, 255, 224));
    // The label is cut out of the frame's picture rather than grabbed alone, so its text is judged
    // on the background it really stands on.
    const QImage label =
        frame.copy(QRect(d->label_top_ad->mapTo(d->Fram_1, QPoint(0, 0)), d->label_top_ad->size()));
    int red = 0;
    int other_ink = 0;
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            // Half-covered red ink, (255, 0, 0) over (255, 255, 224), comes out near (255, 128,
            // 112): red is above 200 and blue not above green, so it counts as red. Grey or black
            // ink fails the first test and goes to other_ink.
            const QColor c = label.pixelColor(x, y);
            if (c == QColor(255, 255, 224)) {
                continue;
            }
            // Antialiased red blends only with the yellow: blue never exceeds green.
            (c.red() > 200 && c.blue() <= c.green() ? red : other_ink)++;
        }
    }
    // Without a minimum of red pixels, a label that drew nothing would pass the check for other
    // ink.
    QVERIFY2(red > 50, qPrintable(QString::number(red)));
    QCOMPARE(other_ink, 0);

    // The window keeps its size, and the fields lie within it, wherever the fonts are wider.
    QCOMPARE(d->minimumSize(), d->size());
    for (const QWidget* field : std::initializer_list<const QWidget*>{
             d->text_api, d->text_Secret, d->local_language, d->local_engine, d->keys->global,
             d->keys->edits.back(), d->save_button}) {
        // The fields sit inside frames, so their own positions are relative to a parent. mapTo
        // turns them into window coordinates before they are compared with the window's rectangle.
        const QRect placed(field->mapTo(d, QPoint(0, 0)), field->size());
        QVERIFY2(d->rect().contains(placed), qPrintable(QStringLiteral("%1 at %2,%3 %4 wide")
                                                            .arg(field->objectName())
                                                            .arg(placed.x())
                                                            .arg(placed.y())
                                                            .arg(placed.width())));
    }

    QCOMPARE(d->label_api->text(), QStringLiteral("API key"));
    QCOMPARE(d->label_Secret->text(), QStringLiteral("Secret key"));
    QCOMPARE(d->text_api->echoMode(), QLineEdit::Normal);
    QCOMPARE(d->text_Secret->echoMode(), QLineEdit::Password);
    d->text_api->setText(QStringLiteral("plainKey"));
    d->text_Secret->setText(QStringLiteral("hidden"));
    QCOMPARE(d->text_api->displayText(), QStringLiteral("plainKey"));
    QVERIFY(!d->text_Secret->displayText().contains(QStringLiteral("hidden")));
    // One mask character stands for each typed one: "hidden" has six letters. The length shows,
    // the letters do not.
    QCOMPARE(d->text_Secret->displayText().size(), 6);
    QCOMPARE(d->save_button->text(), QStringLiteral("保  存"));
    QVERIFY(m_t->messages.boxes.empty());
}

void ConfigDialogTest::local_language_chosen() {
    write_file(ini_path(*m_t), "[ocr]\nclient_id = K\nsecret = S\n\n[ocr_local]\nlanguage = ja\n");
    App& a = start();
    // The language was taken from the file during start(), before any dialog existed.
    QCOMPARE(a.local_language(), LocalLanguage::Japanese);
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    // Below the key fields, within the window, as the file says.
    QCOMPARE(d->label_language->text(), QStringLiteral("识别语言"));
    const QRect placed(d->local_language->mapTo(d, QPoint(0, 0)), d->local_language->size());
    QVERIFY(d->rect().contains(placed));
    QVERIFY(placed.top() > d->text_Secret->mapTo(d, QPoint(0, 0)).y());
    QCOMPARE(d->local_language->currentText(), QStringLiteral("日本語"));
    // The codes behind the entries are compared, not the names shown, because the codes are what
    // the file stores. Their order is checked too.
    QStringList offered;
    for (int i = 0; i < d->local_language->count(); ++i)
        offered << d->local_language->itemData(i).toString();
    QCOMPARE(offered, QStringList({"auto", "zh-Hans", "zh-Hant", "ja"}));

    // Looked up by code, so the choice does not depend on the entry's place in the list.
    d->local_language->setCurrentIndex(d->local_language->findData(QStringLiteral("zh-Hant")));
    save(d);
    // The pair passes through the save unchanged. The extra line feed at the end comes from the
    // writer, which closes each section with an empty line, the last one included.
    QCOMPARE(read_bytes(ini_path(*m_t)),
             QByteArray("[ocr]\nclient_id = K\nsecret = S\n\n[ocr_local]\nlanguage = zh-Hant\n\n"));
    // Taken at once, not at the next start.
    QCOMPARE(a.local_language(), LocalLanguage::Traditional);
}

void ConfigDialogTest::prefill_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("secret");

    QTest::newRow("no file") << QByteArray() << QString() << QString();
    QTest::newRow("file") << QByteArray("[ocr]\nclient_id = myKey\nsecret = mySecret\n")
                          << QStringLiteral("myKey") << QStringLiteral("mySecret");
    // Shows what the reader accepts: entry names in any case, a colon or an equals sign with or
    // without blanks around it, a comment line between entries, and the pair in either order.
    QTest::newRow("capitals, reversed order, other sections")
        << QByteArray("[misc]\na = 1\n\n[ocr]\nSECRET : s2\n; note\nClient_ID=k2\n")
        << QStringLiteral("k2") << QStringLiteral("s2");
}

void ConfigDialogTest::prefill() {
    QFETCH(QByteArray, file);
    QFETCH(QString, api);
    QFETCH(QString, secret);
    // The row without bytes must leave no file at all, which is a different case from an empty
    // file.
    if (!file.isEmpty()) {
        write_file(ini_path(*m_t), file);
    }
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    QCOMPARE(d->text_api->text(), api);
    QCOMPARE(d->text_Secret->text(), secret);
    // The built-in defaults serve the running program but never show in the dialog.
    if (file.isEmpty()) {
        QCOMPARE(a.client_id, test_settings().ocr_default.api_key);
    }
    QVERIFY(m_t->messages.boxes.empty());
}

void ConfigDialogTest::tutorial_label_opens_page() {
    write_file(ini_path(*m_t), "[ocr]\nclient_id = k\nsecret = s\n");
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    // Unsaved text is put in first, so that a click which reloaded or rebuilt the dialog would be
    // noticed by the checks below.
    d->text_api->setText(QStringLiteral("typed but not saved"));

    QTest::mousePress(d->label_top_ad, Qt::RightButton);
    QVERIFY(m_t->browser.opened.empty());
    // A press alone is sent, without a release, so the page has to open on the press.
    QTest::mousePress(d->label_top_ad, Qt::LeftButton);
    QCOMPARE(m_t->browser.opened.size(), std::size_t(1));
    // The expected address comes from the running settings, which shows that the label follows
    // them. The compiled value is checked separately at the end.
    QCOMPARE(m_t->browser.opened.front(), QUrl(a.settings().tutorial_url));

    QVERIFY(d->isVisible());
    QCOMPARE(d->text_api->text(), QStringLiteral("typed but not saved"));
    QCOMPARE(d->text_Secret->text(), QStringLiteral("s"));
    QCOMPARE(d->label_top_ad->text(), kTutorialText);
    QCOMPARE(read_bytes(ini_path(*m_t)), QByteArray("[ocr]\nclient_id = k\nsecret = s\n"));
    QVERIFY(m_t->messages.boxes.empty());

    // The built-in address is Baidu's tutorial page.
    const QUrl builtin(DeploySettings::compiled_defaults().tutorial_url);
    QCOMPARE(builtin.scheme(), QStringLiteral("https"));
    QVERIFY(builtin.host().endsWith(QStringLiteral(".baidu.com")));
    QCOMPARE(builtin.path(), QStringLiteral("/doc/OCR/s/dk3iqnq51"));
}

void ConfigDialogTest::each_activation_opens_another_dialog() {
    App& a = start();
    ConfigDialog* first = open_config(a);
    ConfigDialog* second = open_config(a);
    QVERIFY(first && second);
    QVERIFY(first != second);
    QCOMPARE(open_dialogs().size(), 2);
    // Modeless: the main window stays usable.
    QCOMPARE(first->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(a.root->isEnabled());
    QVERIFY(a.button(QStringLiteral("bitmap8"))->isEnabled());

    first->text_api->setText(QStringLiteral("first"));
    // Typing in one dialog must not reach the other, as each has fields of its own.
    QCOMPARE(second->text_api->text(), QString());
    QVERIFY(first->text_api != second->text_api);

    // The later save decides.
    second->text_api->setText(QStringLiteral("second"));
    save(first);
    save(second);
    // The second dialog was opened before the first one saved, yet its save writes its own fields:
    // "first" is replaced by "second". Its secret was never typed, so that entry is written with
    // an empty value.
    QCOMPARE(read_bytes(ini_path(*m_t)), QByteArray("[ocr]\nclient_id = second\nsecret = \n\n"));
    first->close();
    QTRY_COMPARE(open_dialogs().size(), 1);
    QCOMPARE(open_dialogs().front()->text_api->text(), QStringLiteral("second"));
}

void ConfigDialogTest::save_keeps_other_sections() {
    // Each oddity here tests one thing the save must cope with: comment lines, a colon as
    // delimiter, a capital in a name, a foreign entry between the two halves of the pair, and a
    // value that contains a colon and an equals sign itself.
    write_file(ini_path(*m_t),
               "# my settings\n"
               "[first]\n"
               "alpha = 1\n"
               "Beta: two words\n"
               "\n"
               "[ocr]\n"
               "; the pair\n"
               "secret = oldSecret\n"
               "region = east\n"
               "client_id = oldKey\n"
               "\n"
               "[last]\n"
               "url = https://x.example/?a=1\n");
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    QCOMPARE(d->text_api->text(), QStringLiteral("oldKey"));
    d->text_api->setText(QStringLiteral("newKey"));
    d->text_Secret->setText(QStringLiteral("newSecret"));
    save(d);
    // Names as the reader takes them (case folded), comments gone, the pair replaced in
    // place, everything else kept in order.
    QCOMPARE(read_bytes(ini_path(*m_t)), QByteArray("[first]\n"
                                                    "alpha = 1\n"
                                                    "beta = two words\n"
                                                    "\n"
                                                    "[ocr]\n"
                                                    "secret = newSecret\n"
                                                    "region = east\n"
                                                    "client_id = newKey\n"
                                                    "\n"
                                                    "[last]\n"
                                                    "url = https://x.example/?a=1\n"
                                                    "\n"));
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("information"));
    // The dialog stays open after saving.
    QVERIFY(d->isVisible());
}

void ConfigDialogTest::save_creates_owner_only_file() {
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    d->text_api->setText(QStringLiteral("K"));
    d->text_Secret->setText(QStringLiteral("S"));
    save(d);
    const QString path = ini_path(*m_t);
    QCOMPARE(read_bytes(path), QByteArray("[ocr]\nclient_id = K\nsecret = S\n\n"));
    // Wine keeps no access lists on files; the Win32 layer's test checks them on Windows.
    QString why;
    // Under Wine the variable is set, the left side is true and the access check is not run.
    // Elsewhere is_owner_only decides and supplies the reason printed on failure.
    QVERIFY2(
        !qEnvironmentVariableIsEmpty("KESTRUNE_UNDER_WINE") || platform::is_owner_only(path, &why),
        qPrintable(why));
    // A temporary file left in the directory would be a second copy of the pair.
    QVERIFY(temp_leftovers(m_t->working_dir).isEmpty());

    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("information"));
    QCOMPARE(m_t->messages.boxes.front().title, QStringLiteral("提示"));
    QCOMPARE(m_t->messages.boxes.front().text, QStringLiteral("保存成功！"));
}

void ConfigDialogTest::empty_fields_store_empty_values() {
    write_file(ini_path(*m_t), "[ocr]\nclient_id = k\nsecret = s\n");
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    d->text_api->clear();
    d->text_Secret->clear();
    save(d);
    // Cleared fields stay in the file as entries with an empty value; they are not removed.
    QCOMPARE(read_bytes(ini_path(*m_t)), QByteArray("[ocr]\nclient_id = \nsecret = \n\n"));
    // An empty entry is a valid choice, not a gap. The loader reports no problem and returns the
    // empty pair instead of falling back to the defaults passed in.
    const LoadedCredentials next = load_credentials(ini_path(*m_t), test_settings().ocr_default,
                                                    test_settings().translate_default);
    QCOMPARE(next.problem, QString());
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(next.ocr, (CredentialPair{QString(), QString()}));
    ConfigDialog* again = open_config(a);
    QVERIFY(again);
    QCOMPARE(again->text_api->text(), QString());
    QCOMPARE(again->text_Secret->text(), QString());
}

void ConfigDialogTest::saved_pair_waits_for_next_start_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<CredentialPair>("ocr");
    QTest::addColumn<CredentialPair>("translate");

    QTest::newRow("started without a file")
        << QByteArray() << test_settings().ocr_default << test_settings().translate_default;
    // A pair from the file serves both services, so this row expects it twice. Without a file each
    // service keeps its own default, as in the row above.
    const CredentialPair from_file{QStringLiteral("startKey"), QStringLiteral("startSecret")};
    QTest::newRow("started with a file")
        << QByteArray("[ocr]\nclient_id = startKey\nsecret = startSecret\n") << from_file
        << from_file;
}

void ConfigDialogTest::saved_pair_waits_for_next_start() {
    QFETCH(QByteArray, file);
    QFETCH(CredentialPair, ocr);
    QFETCH(CredentialPair, translate);
    if (!file.isEmpty()) {
        write_file(ini_path(*m_t), file);
    }
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    d->text_api->setText(QStringLiteral("savedKey"));
    d->text_Secret->setText(QStringLiteral("savedSecret"));
    save(d);

    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("information"));
    QCOMPARE(m_t->messages.boxes.front().title, QStringLiteral("提示"));
    QCOMPARE(m_t->messages.boxes.front().text, QStringLiteral("保存成功！"));

    // A new dialog fills itself from the file, so it already shows the saved pair while the App
    // still works with the one it started with.
    ConfigDialog* again = open_config(a);
    QVERIFY(again);
    QCOMPARE(again->text_api->text(), QStringLiteral("savedKey"));
    QCOMPARE(again->text_Secret->text(), QStringLiteral("savedSecret"));

    // client_id and secret belong to text recognition, API_KEY and SECRET_KEY to translation. All
    // four must still hold their start-up values after the save, unlike the recognition language,
    // which is taken at once.
    QCOMPARE(a.client_id, ocr.api_key);
    QCOMPARE(a.secret, ocr.secret_key);
    QCOMPARE(a.API_KEY, translate.api_key);
    QCOMPARE(a.SECRET_KEY, translate.secret_key);

    // The next start takes the saved pair for both services.
    const LoadedCredentials next = load_credentials(ini_path(*m_t), test_settings().ocr_default,
                                                    test_settings().translate_default);
    const CredentialPair saved{QStringLiteral("savedKey"), QStringLiteral("savedSecret")};
    QCOMPARE(next.ocr, saved);
    QCOMPARE(next.translate, saved);
    expect_no_value_shown(m_t->messages, {"savedKey", "savedSecret", "startKey", "startSecret"});
}

void ConfigDialogTest::failed_write_data() {
    QTest::addColumn<QByteArray>("file");  // empty: none
    QTest::addColumn<bool>("limit_size");  // else the working directory is removed

    const QByteArray old = "[ocr]\nclient_id = oldKey\nsecret = oldSecret\n\n[keep]\nnote = me\n";
    // The first row checks that the old content survives, the second that no partial file is left
    // where there was none, and the third that a missing directory is reported too.
    QTest::newRow("write fails part-way over an existing file") << old << true;
    QTest::newRow("write fails part-way, no file before") << QByteArray() << true;
    QTest::newRow("working directory gone") << QByteArray() << false;
}

void ConfigDialogTest::failed_write() {
    QFETCH(QByteArray, file);
    QFETCH(bool, limit_size);
    const QString path = ini_path(*m_t);
    if (!file.isEmpty()) {
        write_file(path, file);
    }
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    d->text_api->setText(QStringLiteral("newKeyValue"));
    d->text_Secret->setText(QStringLiteral("newSecretValue"));
    if (limit_size) {
#ifdef Q_OS_UNIX
        // Eight bytes hold "[ocr]" with its line feed and two characters more, so the write breaks
        // off inside the first entry. The object lives only in this block, so the limit is gone
        // before the results are examined.
        FileSizeLimit limit(8);
        QVERIFY(limit.ok());
        save(d);
#else
        QSKIP("needs a file size limit");
#endif
    } else {
        // Removed only after the dialog is open, so the failure belongs to the save and not to the
        // start.
        QVERIFY(QDir(m_t->working_dir).removeRecursively());
        save(d);
    }

    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("warning"));
    // The warning must not contain the word for success, which the normal message uses.
    QVERIFY(!m_t->messages.boxes.front().text.contains(QStringLiteral("成功")));
    if (file.isEmpty()) {
        QVERIFY(!QFileInfo::exists(path));
    } else {
        // The old bytes must be whole after a write that broke off, which rules out emptying the
        // target and writing into it directly.
        QCOMPARE(read_bytes(path), file);
    }
    if (limit_size) {
        QCOMPARE(temp_leftovers(m_t->working_dir), QStringList());
    }
    expect_no_value_shown(m_t->messages, {"newKeyValue", "newSecretValue", "oldKey"});
    // The dialog stays open with what was typed, so the user can try again without entering it
    // anew.
    QVERIFY(d->isVisible());
    QCOMPARE(d->text_Secret->text(), QStringLiteral("newSecretValue"));
}

void ConfigDialogTest::unusable_file_data() {
    QTest::addColumn<QByteArray>("file");  // "<dir>": a directory of that name

    QTest::newRow("directory") << QByteArray("<dir>");
    // The last line has neither an equals sign nor a colon and repeats the key, so an error
    // message that quoted the offending line would give the key away.
    QTest::newRow("not INI") << QByteArray(
        "[ocr]\nclient_id = hiddenKey\nsecret = hiddenSecret\n"
        "hiddenKey without a delimiter\n");
    // Section names are matched with their case, unlike entry names: [OCR] does not count as
    // [ocr].
    QTest::newRow("no section ocr")
        << QByteArray("[OCR]\nclient_id = hiddenKey\nsecret = hiddenSecret\n");
    // A repeated entry is refused even though both values are the same.
    QTest::newRow("repeated entry")
        << QByteArray("[ocr]\nclient_id = hiddenKey\nclient_id = hiddenKey\nsecret = x\n");
    // The bytes ff and fe never occur in valid UTF-8. The second escape ends before the K, which
    // is no hexadecimal digit.
    QTest::newRow("not text") << QByteArray("[ocr]\nclient_id = hidden\xff\xfeKey\nsecret = s\n");
}

void ConfigDialogTest::unusable_file() {
    QFETCH(QByteArray, file);
    const QString path = ini_path(*m_t);
    // Called twice: before the start, and again while a dialog is open.
    const auto make_unusable = [&] {
        if (file == "<dir>") {
            QVERIFY(QDir(m_t->working_dir).mkdir(QStringLiteral("vt_config.ini")));
        } else {
            write_file(path, file);
        }
    };
    // A directory counts as unchanged if it is still there and still empty, so a file written into
    // it would be noticed.
    const auto unchanged = [&] {
        return file == "<dir>" ? QFileInfo(path).isDir() && QDir(path).isEmpty()
                               : read_bytes(path) == file;
    };

    // Opening with such a file: a warning instead of a dialog.
    make_unusable();
    App& a = start();
    QTRY_COMPARE(m_t->messages.boxes.size(), std::size_t(1));  // start-up's own report
    // Cleared so that the count below covers only the box raised by the toolbar button.
    m_t->messages.boxes.clear();
    QCOMPARE(open_config(a), nullptr);
    QVERIFY(open_dialogs().isEmpty());
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("warning"));
    QVERIFY(m_t->messages.boxes.front().text.contains(QStringLiteral("vt_config.ini")));
    QVERIFY(unchanged());

    // Saving over a file that became unusable while a dialog was open: nothing written.
    if (file == "<dir>") {
        // The bad file is taken away for a moment because the dialog would not open with it in
        // place.
        QVERIFY(QDir(path).removeRecursively());
    } else {
        QVERIFY(QFile::remove(path));
    }
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    // The file turns bad only now, after the dialog has read the directory without it. The save
    // therefore has to look at the file again and refuse, instead of trusting what was found at
    // opening.
    make_unusable();
    d->text_api->setText(QStringLiteral("typedKey"));
    d->text_Secret->setText(QStringLiteral("typedSecret"));
    m_t->messages.boxes.clear();
    save(d);
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("warning"));
    QVERIFY(unchanged());
    QCOMPARE(temp_leftovers(m_t->working_dir), QStringList());
    expect_no_value_shown(m_t->messages, {"hiddenKey", "hiddenSecret", "typedKey", "typedSecret"});
}

void ConfigDialogTest::typed_values_data() {
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("stored");

    // Percent signs are stored as typed. "%(secret)s" looks like a reference to another entry and
    // must not be expanded into its value.
    QTest::newRow("percent") << QStringLiteral("a%b%%c") << QStringLiteral("%(secret)s%") << true;
    // Only the first delimiter of a line splits it, so a value may contain or even begin with more
    // of them.
    QTest::newRow("delimiters") << QStringLiteral("k=v:w") << QStringLiteral(":=x=") << true;
    // A hash or semicolon marks a comment at the start of a line, not at the start of a value.
    QTest::newRow("comment marks") << QStringLiteral("#hash#") << QStringLiteral(";semi;") << true;
    // White space within a value is kept, a tab and an ideographic space included; only the ends
    // are trimmed.
    QTest::newRow("blanks inside")
        << QStringLiteral("a b\tc") << QStringLiteral("x\u3000y") << true;
    // Brackets in a value must not be read as a section heading when the file is loaded again.
    QTest::newRow("brackets") << QStringLiteral("[ocr]") << QStringLiteral("]x[") << true;
    QTest::newRow("not ASCII") << QStringLiteral("密钥é") << QStringLiteral("ключ") << true;
    // Stored without the white space at their ends, which the masked field hides.
    QTest::newRow("leading blank") << QStringLiteral(" paddedKey") << QStringLiteral("s") << true;
    QTest::newRow("trailing blank")
        << QStringLiteral("k") << QStringLiteral("paddedSecret ") << true;
    QTest::newRow("trailing tab") << QStringLiteral("paddedKey\t") << QStringLiteral("s") << true;
    // The ideographic space counts as white space for QString::trimmed, so it is dropped at the
    // ends like a blank.
    QTest::newRow("ideographic space")
        << QStringLiteral("k") << QStringLiteral("\u3000paddedSecret") << true;
    // A line break would spread one entry over two lines of the file, so the save is refused,
    // whichever of the two fields holds it.
    QTest::newRow("line feed") << QStringLiteral("two\nlines") << QStringLiteral("s") << false;
    QTest::newRow("carriage return")
        << QStringLiteral("k") << QStringLiteral("two\rlines") << false;
}

void ConfigDialogTest::typed_values() {
    QFETCH(QString, api);
    QFETCH(QString, secret);
    QFETCH(bool, stored);
    const QString path = ini_path(*m_t);
    const QByteArray old = "[ocr]\nclient_id = oldKey\nsecret = oldSecret\n";
    write_file(path, old);
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    d->text_api->setText(api);
    d->text_Secret->setText(secret);
    // Confirms that the fields took the text unaltered, line breaks included. Otherwise a row
    // could pass without its special characters ever reaching the save.
    QCOMPARE(d->text_api->text(), api);
    QCOMPARE(d->text_Secret->text(), secret);
    save(d);

    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    if (stored) {
        QCOMPARE(m_t->messages.boxes.front().text, QStringLiteral("保存成功！"));
        // The start-up reader reads back what was typed, less white space at either end.
        const LoadedCredentials next =
            load_credentials(path, test_settings().ocr_default, test_settings().translate_default);
        QCOMPARE(next.problem, QString());
        QCOMPARE(next.ocr.api_key, api.trimmed());
        QCOMPARE(next.ocr.secret_key, secret.trimmed());
        ConfigDialog* again = open_config(a);
        QVERIFY(again);
        QCOMPARE(again->text_api->text(), api.trimmed());
        QCOMPARE(again->text_Secret->text(), secret.trimmed());
    } else {
        QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("warning"));
        // A refusal leaves the old file byte for byte as it was, without even the empty line a
        // successful save would add at its end.
        QCOMPARE(read_bytes(path), old);
        expect_no_value_shown(m_t->messages, {api, secret});
    }
}

// The slot defined below this line still runs, because moc takes the slots from the class
// declaration.
QTEST_MAIN(ConfigDialogTest)
#include "test_config_dialog.moc"

void ConfigDialogTest::keys_and_engine_chosen() {
    write_file(ini_path(*m_t),
               "[ocr]\nclient_id = K\nsecret = S\n\n[other]\nx = 1\n\n"
               "[keys]\nscreenshot = Ctrl+Shift+S\n");
    App& a = start();
    ConfigDialog* d = open_config(a);
    QVERIFY(d);
    // As the file and the defaults say, below the key fields.
    QCOMPARE(d->local_engine->currentData().toString(), QStringLiteral("auto"));
    QVERIFY(!d->keys->global->isChecked());
    // The edits are indexed by the value of KeyAction, so the order of the array has to follow
    // that of the enumeration.
    QCOMPARE(d->keys->edits[size_t(KeyAction::Screenshot)]->keySequence(),
             QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    // This action has no entry in the file, so its field shows the default.
    QCOMPARE(d->keys->edits[size_t(KeyAction::Recognise)]->keySequence(),
             QKeySequence(QStringLiteral("Ctrl+Alt+O")));
    QVERIFY(d->keys->global->mapTo(d, QPoint(0, 0)).y() >
            d->text_Secret->mapTo(d, QPoint(0, 0)).y());

    // A file saved for its keys alone stays as it was.
    save(d);
    // Neither the missing shortcuts nor an [ocr_local] section is added while the choices are left
    // alone. Only the writer's closing empty line is new.
    QCOMPARE(read_bytes(ini_path(*m_t)),
             QByteArray("[ocr]\nclient_id = K\nsecret = S\n\n[other]\nx = 1\n\n"
                        "[keys]\nscreenshot = Ctrl+Shift+S\n\n"));

    d->local_engine->setCurrentIndex(d->local_engine->findData(QStringLiteral("local")));
    d->keys->global->setChecked(true);
    d->keys->edits[size_t(KeyAction::Recognise)]->setKeySequence(
        QKeySequence(QStringLiteral("Ctrl+Shift+F9")));
    save(d);
    // A change to the shortcuts writes the whole group: the existing screenshot entry keeps its
    // place and the others follow it, with clipboard and repeat at their defaults. The section
    // that did not exist is appended at the end and holds only the engine, as the language was not
    // changed.
    QCOMPARE(read_bytes(ini_path(*m_t)),
             QByteArray("[ocr]\nclient_id = K\nsecret = S\n\n[other]\nx = 1\n\n"
                        "[keys]\nscreenshot = Ctrl+Shift+S\nglobal = true\n"
                        "recognise = Ctrl+Shift+F9\nclipboard = Ctrl+Alt+V\nrepeat = Ctrl+Alt+R\n\n"
                        "[ocr_local]\nengine = local\n\n"));
    // Taken at once; where the desktop gives no keys from anywhere (Qt's offscreen platform
    // here, a Wayland desktop), the dialog says so.
    QCOMPARE(a.engine_choice(), OcrEngine::Local);
    QVERIFY(a.key_settings().global);
    QCOMPARE(a.key_settings().key(KeyAction::Recognise),
             QKeySequence(QStringLiteral("Ctrl+Shift+F9")));
#ifdef Q_OS_WIN
    QCOMPARE(d->keys->note->text(), QString());
    QCOMPARE(a.hot_keys_unavailable(), QString());
#else
    // The wish for global keys is stored and reported by key_settings even where the desktop
    // cannot grant it. The dialog's note and the App give the same explanation.
    QVERIFY2(d->keys->note->text().contains(QStringLiteral("全局快捷键")),
             qPrintable(d->keys->note->text()));
    QCOMPARE(a.hot_keys_unavailable(), d->keys->note->text());
#endif
}
