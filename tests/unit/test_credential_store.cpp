/*
 * Checks saving a key pair into the [ocr] section of an INI file and reading it back, on real
 * files in a temporary folder. Each test starts with no file at the path, may write one, then
 * calls store_keys with a writer that counts its calls, so a test can tell a save refused
 * beforehand from one that failed in writing. Results are compared as raw bytes, through the INI
 * parser, or through the two readers, load_credentials and read_stored_keys. A file that cannot be
 * understood must stay as it was, and values that are not keys must survive a rewrite.
 */
#include "core/credential_store.h"
#include "core/credentials.h"
#include "core/ini_file.h"
#include "platform/owner_only_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrune;

namespace {

// Fallback pairs handed to load_credentials. They differ from the values the tests store, so a
// fallback taken by mistake shows in the comparison.
const CredentialPair kOcrDefault{QStringLiteral("DefaultOcrKey0123456789ab"),
                                 QStringLiteral("DefaultOcrSecret0123456789abcdef")};
const CredentialPair kTranslateDefault{QStringLiteral("DefaultTrKey0123456789abc"),
                                       QStringLiteral("DefaultTrSecret0123456789abcdefg")};

// The marker text keeps a file that cannot be opened apart from an empty one, which matters where
// an empty file is expected to stay empty.
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Opened without text mode, so line feeds reach the disk unchanged on Windows too. A check that
// fails here marks the test as failed but returns from this helper alone, not from its caller.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The program's owner-only writer, counting its calls; it can be made to fail.
struct Restrict {
    int calls = 0;
    bool succeed = true;
    // The returned function holds a pointer to this object, so the Restrict must outlive each call
    // of the writer; the tests keep it as a local beside store_keys.
    FileWriter fn() {
        return [this](const QString& path, const QByteArray& bytes, QString* error) {
            // Counted before the refusal, so a failed attempt also shows as one call.
            ++calls;
            if (!succeed) {
                *error = QStringLiteral("refused");
                return false;
            }
            return platform::write_owner_only_file(path, bytes, error);
        };
    }
};

// Wine keeps no access lists on files (it makes one up from the Unix mode bits): what a
// file's list holds is checked on Linux and on Windows itself.
bool access_rights_checkable() {
    // Unset and empty both count as not under Wine, and the rights are then checked.
    return qEnvironmentVariableIsEmpty("KESTRUNE_UNDER_WINE");
}

// The file as the writer puts it on this system: Windows programs expect CR LF.
QByteArray native(QByteArray text) {
#ifdef Q_OS_WIN
    text.replace("\n", "\r\n");
#endif
    return text;
}

}  // namespace

class TestCredentialStore : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and each data row. The folder is shared by all
    // of them, so what the row before left must go: remove() deletes a file, and
    // removeRecursively() the directory that one row puts in the file's place.
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("vt_config.ini"));
        QFile::remove(m_path);
        QDir(m_path).removeRecursively();
    }

    void value_problem_data();
    void value_problem();
    void new_file();
    void new_file_not_restricted_is_not_written();
    void existing_file_data();
    void existing_file();
    void continuation_values_read_back();
    void unusable_file_is_kept_data();
    void unusable_file_is_kept();
    void read_stored_keys_data();
    void read_stored_keys();

  private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestCredentialStore::value_problem_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("stored");  // what the start-up reader reads back

    // An empty key is accepted and must read back as empty, not as the default pair's key.
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("letters and digits") << QStringLiteral("Ab3") << false << QStringLiteral("Ab3");
    QTest::newRow("punctuation") << QStringLiteral("%=:#;[]\"'\\") << false
                                 << QStringLiteral("%=:#;[]\"'\\");
    QTest::newRow("blank inside") << QStringLiteral("a b") << false << QStringLiteral("a b");
    QTest::newRow("not ASCII") << QStringLiteral("密钥") << false << QStringLiteral("密钥");
    // White space at the ends is invisible in the masked field and dropped by the reader.
    QTest::newRow("leading space") << QStringLiteral(" a") << false << QStringLiteral("a");
    QTest::newRow("trailing space") << QStringLiteral("a ") << false << QStringLiteral("a");
    QTest::newRow("only a space") << QStringLiteral(" ") << false << QString();
    QTest::newRow("leading tab") << QStringLiteral("\ta") << false << QStringLiteral("a");
    QTest::newRow("trailing no-break space")
        << QStringLiteral("a\u00a0") << false << QStringLiteral("a");
    QTest::newRow("leading ideographic space")
        << QStringLiteral("\u3000a") << false << QStringLiteral("a");
    // The same character is judged by its place: at the end it is trimmed away before the check,
    // inside it would break the entry's line and is refused.
    QTest::newRow("trailing line feed") << QStringLiteral("a\n") << false << QStringLiteral("a");
    QTest::newRow("line feed inside") << QStringLiteral("a\nb") << true << QString();
    // Trimming takes the outer spaces off and leaves "a\rb", whose carriage return is still
    // refused.
    QTest::newRow("carriage return inside") << QStringLiteral(" a\rb ") << true << QString();
    // Half of a surrogate pair has no valid UTF-8 form, so it could not be read back as it was.
    QTest::newRow("lone surrogate")
        << QString(QChar(0xd800)) + QStringLiteral("a") << true << QString();
}

void TestCredentialStore::value_problem() {
    QFETCH(QString, value);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    // The check is given the trimmed value, while store_keys below gets the raw one and must come
    // to the same verdict by itself.
    QCOMPARE(!kestrune::value_problem(kestrune::stored_value(value)).isEmpty(), refused);

    // Whatever is accepted reads back exactly through the start-up reader; whatever is
    // refused leaves no file.
    Restrict restrict;
    const SaveOutcome out = store_keys(m_path, value, QStringLiteral("s"), restrict.fn());
    QCOMPARE(out.saved, !refused);
    if (refused) {
        QVERIFY(!out.error.isEmpty());
        QVERIFY(!QFile::exists(m_path));
        // No call at all: the value is refused before the writer is reached, not by it.
        QCOMPARE(restrict.calls, 0);
    } else {
        const LoadedCredentials got = load_credentials(m_path, kOcrDefault, kTranslateDefault);
        QCOMPARE(got.problem, QString());
        QCOMPARE(got.ocr.api_key, stored);
    }
}

void TestCredentialStore::new_file() {
    Restrict restrict;
    SaveOutcome out = store_keys(m_path, QStringLiteral("K"), QStringLiteral("S"), restrict.fn());
    QVERIFY2(out.saved, qPrintable(out.error));
    // The exact layout is fixed here: the key id before the secret, blanks around the equals sign,
    // and an empty line closing the section.
    QCOMPARE(read_bytes(m_path), native("[ocr]\nclient_id = K\nsecret = S\n\n"));
    QCOMPARE(restrict.calls, 1);
    QString why;
    QVERIFY2(!access_rights_checkable() || platform::is_owner_only(m_path, &why), qPrintable(why));

    // Saving again replaces the values, and the new file is the owner's alone too, even when
    // the old one had been opened up to others.
    QVERIFY(QFile::setPermissions(
        m_path, QFile::permissions(m_path) | QFile::ReadOther | QFile::ReadGroup));
    // An empty secret replaces the old one; it does not mean that the stored "S" is kept.
    out = store_keys(m_path, QStringLiteral("K2"), QString(), restrict.fn());
    QVERIFY2(out.saved, qPrintable(out.error));
    QCOMPARE(read_bytes(m_path), native("[ocr]\nclient_id = K2\nsecret = \n\n"));
    // Replacing a file goes through the owner-only writer again, which is what takes the rights
    // just granted to others away.
    QCOMPARE(restrict.calls, 2);
    QVERIFY2(!access_rights_checkable() || platform::is_owner_only(m_path, &why), qPrintable(why));

    const StoredKeys read = kestrune::read_stored_keys(m_path);
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.client_id, std::optional<QString>(QStringLiteral("K2")));
    // An optional holding an empty string: the entry is there with nothing in it, unlike a missing
    // entry, which reads as no value.
    QCOMPARE(read.secret, std::optional<QString>(QString()));
}

void TestCredentialStore::new_file_not_restricted_is_not_written() {
    Restrict restrict;
    restrict.succeed = false;
    const SaveOutcome out =
        store_keys(m_path, QStringLiteral("K"), QStringLiteral("S"), restrict.fn());
    QVERIFY(!out.saved);
    QVERIFY(!out.error.isEmpty());
    // The writer was reached and refused, so the error comes from writing and not from a check on
    // the values.
    QCOMPARE(restrict.calls, 1);
    QVERIFY(!QFile::exists(m_path));
    // The folder must hold no file at all, hidden ones included, so a half-written or temporary
    // file with the keys in it would fail here. This relies on the other tests leaving nothing but
    // the one path that init() clears.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestCredentialStore::existing_file_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // The entries keep their places, secret first here, and the unknown entry between them is
    // untouched; just the two values change.
    QTest::newRow("pair replaced in place")
        << QByteArray("[ocr]\nsecret = a\nextra = x\nclient_id = b\n")
        << QByteArray("[ocr]\nsecret = NewS\nextra = x\nclient_id = NewK\n\n");
    QTest::newRow("missing entry added at the end")
        << QByteArray("[ocr]\nclient_id = b\n")
        << QByteArray("[ocr]\nclient_id = NewK\nsecret = NewS\n\n");
    // The file is written anew from what was parsed: "client_id=b" and "secret:a" both come out
    // with " = ", each section ends with an empty line, and comments are lost.
    QTest::newRow("other sections kept in order, comments dropped")
        << QByteArray("; top\n[z]\nb = 2\na = 1\n[ocr]\n# c\nclient_id=b\nsecret:a\n[m]\nk = v\n")
        << QByteArray(
               "[z]\nb = 2\na = 1\n\n[ocr]\nclient_id = NewK\nsecret = NewS\n\n"
               "[m]\nk = v\n\n");
    // A section without entries still has its heading and its closing empty line written.
    QTest::newRow("empty section kept") << QByteArray("[empty]\n[ocr]\nclient_id = b\nsecret = a\n")
                                        << QByteArray(
                                               "[empty]\n\n[ocr]\nclient_id = NewK\n"
                                               "secret = NewS\n\n");
}

void TestCredentialStore::existing_file() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    write_file(m_path, before);
    Restrict restrict;
    const SaveOutcome out =
        store_keys(m_path, QStringLiteral("NewK"), QStringLiteral("NewS"), restrict.fn());
    QVERIFY2(out.saved, qPrintable(out.error));
    // The file before has plain line feeds on each system, but the rewritten one takes the
    // system's own line ends throughout.
    QCOMPARE(read_bytes(m_path), native(after));
    QCOMPARE(restrict.calls, 1);
}

void TestCredentialStore::continuation_values_read_back() {
    // Values that run over several lines, in [ocr] and elsewhere, must come back from the
    // rewritten file as they were read.
    write_file(m_path,
               "[notes]\n"
               "text = first\n"
               "  second\n"
               "\n"
               "  fourth\n"
               "after = 1\n"
               "[ocr]\n"
               "client_id = k\n"
               "region = a\n"
               "\tb\n"
               "secret = s\n");
    const IniParse before = parse_ini(QString::fromUtf8(read_bytes(m_path)));
    QVERIFY(before.document);
    // Indented lines continue the value and lose their indent, and the empty line between them
    // counts as a line of the value. "after = 1" starts at the margin and so begins a new entry.
    QCOMPARE(before.document->section(QStringLiteral("notes"))->value(QStringLiteral("text")),
             std::optional<QString>(QStringLiteral("first\nsecond\n\nfourth")));

    Restrict restrict;
    const SaveOutcome out =
        store_keys(m_path, QStringLiteral("NewK"), QStringLiteral("NewS"), restrict.fn());
    QVERIFY2(out.saved, qPrintable(out.error));
    const QByteArray written = read_bytes(m_path);
    // On Windows these bytes carry CR LF, yet the values below must match with plain line feeds.
    const IniParse after = parse_ini(QString::fromUtf8(written));
    QVERIFY2(after.document, qPrintable(after.error + QStringLiteral("\n") + written));
    const IniDocument& doc = *after.document;
    QCOMPARE(doc.sections.size(), std::size_t(2));
    // Entries are a vector of pairs, so this compares their order as well as their text.
    QCOMPARE(doc.sections[0].entries,
             (std::vector<std::pair<QString, QString>>{
                 {QStringLiteral("text"), QStringLiteral("first\nsecond\n\nfourth")},
                 {QStringLiteral("after"), QStringLiteral("1")}}));
    // The multi-line region sits between the two replaced values, so a rewrite that lost its
    // indent or moved an entry would show here.
    QCOMPARE(doc.sections[1].entries, (std::vector<std::pair<QString, QString>>{
                                          {QStringLiteral("client_id"), QStringLiteral("NewK")},
                                          {QStringLiteral("region"), QStringLiteral("a\nb")},
                                          {QStringLiteral("secret"), QStringLiteral("NewS")}}));
    // Reads the file once more as start-up does, since the parser accepting it does not prove that
    // the right pair is found.
    const LoadedCredentials next = load_credentials(m_path, kOcrDefault, kTranslateDefault);
    QCOMPARE(next.problem, QString());
    QCOMPARE(next.ocr, (CredentialPair{QStringLiteral("NewK"), QStringLiteral("NewS")}));
}

void TestCredentialStore::unusable_file_is_kept_data() {
    QTest::addColumn<QByteArray>("content");  // "<dir>": a directory of that name

    // Tells the test to make a directory instead of writing these bytes.
    QTest::newRow("directory") << QByteArray("<dir>");
    // The last line has neither "=" nor ":", which spoils the whole file although the entry before
    // it is sound.
    QTest::newRow("line without delimiter") << QByteArray("[ocr]\nclient_id = k\nsecret\n");
    QTest::newRow("entry before any section") << QByteArray("client_id = k\n[ocr]\nsecret = s\n");
    // Section names are matched by case, so [Ocr] does not count as [ocr]; entry names are not, as
    // the CLIENT_ID row further down shows.
    QTest::newRow("no section ocr") << QByteArray("[Ocr]\nclient_id = k\nsecret = s\n");
    // Two [ocr] sections are refused, not merged, although together they would give a full pair.
    QTest::newRow("repeated section") << QByteArray("[ocr]\nclient_id = k\n[ocr]\nsecret = s\n");
    // Invalid in UTF-8 and in code page 936 alike.
    QTest::newRow("not in the code page")
        << QByteArray("[ocr]\nclient_id = \xc3\x28\nsecret = s\n");
    // An existing empty file is an error for want of an [ocr] section, while a missing file is
    // simply created.
    QTest::newRow("empty file") << QByteArray("");
}

void TestCredentialStore::unusable_file_is_kept() {
    QFETCH(QByteArray, content);
    if (content == "<dir>") {
        // The name must match the one init() puts in m_path, or the save would find no file and
        // succeed.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("vt_config.ini")));
    } else {
        write_file(m_path, content);
    }
    Restrict restrict;
    const SaveOutcome out =
        store_keys(m_path, QStringLiteral("NewK"), QStringLiteral("NewS"), restrict.fn());
    QVERIFY(!out.saved);
    QVERIFY(out.error.contains(QStringLiteral("vt_config.ini")));
    // The old file is judged before anything is written, so the writer must not be called even
    // once.
    QCOMPARE(restrict.calls, 0);
    if (content == "<dir>") {
        QVERIFY(QFileInfo(m_path).isDir());
    } else {
        QCOMPARE(read_bytes(m_path), content);
    }
    // Reading must report the same files as a problem and give neither key, even where a sound
    // client_id comes before the bad line.
    const StoredKeys read = kestrune::read_stored_keys(m_path);
    QVERIFY(!read.problem.isEmpty());
    QVERIFY(!read.client_id && !read.secret);
}

void TestCredentialStore::read_stored_keys_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file
    QTest::addColumn<std::optional<QString>>("client_id");
    QTest::addColumn<std::optional<QString>>("secret");

    using Opt = std::optional<QString>;
    // A missing file is no problem to the reader: both keys are simply absent.
    QTest::newRow("no file") << QByteArray() << Opt() << Opt();
    // Shows two freedoms of the format at once: entry names in capitals, and a colon as the
    // delimiter.
    QTest::newRow("both") << QByteArray("[ocr]\nCLIENT_ID : k\nsecret = s\n") << Opt("k")
                          << Opt("s");
    // A missing entry is reported by its empty optional and not as a problem, so a half-filled
    // section can still be read.
    QTest::newRow("secret missing") << QByteArray("[ocr]\nclient_id = k\n") << Opt("k") << Opt();
}

void TestCredentialStore::read_stored_keys() {
    QFETCH(QByteArray, content);
    QFETCH(std::optional<QString>, client_id);
    QFETCH(std::optional<QString>, secret);
    // With no content nothing is written, and init() has already cleared the path, so the reader
    // meets a file that does not exist.
    if (!content.isEmpty()) {
        write_file(m_path, content);
    }
    const StoredKeys read = kestrune::read_stored_keys(m_path);
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.client_id, client_id);
    QCOMPARE(read.secret, secret);
}

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "test_credential_store.moc"
