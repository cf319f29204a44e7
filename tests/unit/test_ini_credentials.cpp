/*
 * Checks how load_credentials reads a key pair from the [ocr] section of an ini file. A sound file
 * supplies the same pair for OCR and translation. Without one, each service gets its own default
 * pair, and a problem text tells an unusable file from an absent one. Tests write their content to
 * path_, which init clears beforehand, and the tests of bad files share
 * expect_defaults_with_problem.
 */
#include "core/credentials.h"
#include "core/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "support/settings_file_kinds.h"

using kestrune::CredentialPair;
using kestrune::LoadedCredentials;

namespace {

// All four default values differ, so a swap of key and secret, or of the two services, shows in
// the comparison.
const CredentialPair kOcrDefault{QStringLiteral("DefaultOcrKey0123456789ab"),
                                 QStringLiteral("DefaultOcrSecret0123456789abcdef")};
const CredentialPair kTranslateDefault{QStringLiteral("DefaultTrKey0123456789abc"),
                                       QStringLiteral("DefaultTrSecret0123456789abcdefg")};

// Values that appear in the broken files below; a problem text must never echo them.
const QStringList kFileValues{QStringLiteral("k3yFromFile"), QStringLiteral("s3cretFromFile")};

}  // namespace

class TestIniCredentials : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QString::fromLatin1(kestrune::kCredentialFileName));
        QFile::remove(path_);
    }

    // A missing file is a normal state and must stay silent: the problem text is empty, while a
    // file that exists but cannot be used has to report one.
    void absent_file_gives_two_different_defaults() {
        const LoadedCredentials got =
            kestrune::load_credentials(path_, kOcrDefault, kTranslateDefault);
        QCOMPARE(got.ocr, kOcrDefault);
        QCOMPARE(got.translate, kTranslateDefault);
        QVERIFY(got.problem.isEmpty());
    }

    void sound_file_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("api_key");
        QTest::addColumn<QString>("secret_key");

        QTest::newRow("as written")
            << QByteArray("[ocr]\nclient_id = abc\nsecret = xyz\n\n") << "abc"
            << "xyz";
        QTest::newRow("names in capitals")
            << QByteArray("[ocr]\nCLIENT_ID = abc\nSecret = xyz\n") << "abc"
            << "xyz";
        QTest::newRow("secret first") << QByteArray("[ocr]\nsecret=xyz\nclient_id=abc") << "abc"
                                      << "xyz";
        QTest::newRow("colon delimiter")
            << QByteArray("[ocr]\nclient_id: abc\nsecret :xyz\n") << "abc"
            << "xyz";
        // The first = or : on the line splits it, and later ones belong to the value. So
        // "client_id : a=b" gives a=b, and "secret = x:y" gives x:y.
        QTest::newRow("first delimiter splits")
            << QByteArray("[ocr]\nclient_id : a=b\nsecret = x:y\n") << "a=b"
            << "x:y";
        QTest::newRow("white space around names and values")
            << QByteArray("[ocr]\n  client_id \t=  abc  \nsecret\t=\txyz\t\r\n") << "abc"
            << "xyz";
        QTest::newRow("comments and blank lines")
            << QByteArray(
                   "# head\n; note\n\n[ocr]\n  # indented comment\nclient_id = abc\n\n"
                   ";secret = wrong\nsecret = xyz\n")
            << "abc"
            << "xyz";
        // [OCR] is a different section from [ocr], so its entries are neither used nor counted as
        // repeats. An unknown entry such as region is passed over.
        QTest::newRow("other sections and entries")
            << QByteArray(
                   "[OCR]\nclient_id = no\nsecret = no\n[ocr]\nregion = bj\n"
                   "client_id = abc\nsecret = xyz\n[misc]\nx = 1\n")
            << "abc"
            << "xyz";
        // A line of white space alone is blank, although it is indented like a continuation, so
        // nothing is added to abc.
        QTest::newRow("line of one tab after value")
            << QByteArray("[ocr]\nclient_id = abc\n\t\nsecret = xyz\n") << "abc"
            << "xyz";
        // Indented lines continue the value, joined by line breaks without their indentation. The
        // blank line between def and ghi is kept as an empty line, while the blank one after ghi
        // is dropped.
        QTest::newRow("continuation lines")
            << QByteArray("[ocr]\nclient_id = abc\n    def\n\n  ghi\n\t\nsecret = xyz\n")
            << "abc\ndef\n\nghi"
            << "xyz";
        // Indentation is measured against the entry itself: def at 4 is deeper than client_id at 2
        // and continues it, but secret at 2 is not and starts a new entry.
        QTest::newRow("continuation of an indented entry")
            << QByteArray("[ocr]\n  client_id = abc\n    def\n  secret = xyz\n") << "abc\ndef"
            << "xyz";
        QTest::newRow("CRLF line ends")
            << QByteArray("[ocr]\r\nclient_id = abc\r\nsecret = xyz\r\n") << "abc"
            << "xyz";
        // Percent signs have no special meaning here; %2B must come back unchanged. Length is not
        // checked either, as one letter will do for a key.
        QTest::newRow("values of any length")
            << QByteArray("[ocr]\nclient_id = a\nsecret = %2B/=\n") << "a"
            << "%2B/=";
        // An entry that is present but empty is sound: the key becomes empty, and the default does
        // not take its place.
        QTest::newRow("empty value") << QByteArray("[ocr]\nclient_id =\nsecret = xyz\n") << ""
                                     << "xyz";
        QTest::newRow("non-ASCII")
            // in the system's code page, as a text editor of the system writes it
            << QString::fromUtf8("[ocr]\nclient_id = 密钥\nsecret = xyz\n").toLocal8Bit() << "密钥"
            << "xyz";
    }

    void sound_file() {
        QFETCH(QByteArray, content);
        QFETCH(QString, api_key);
        QFETCH(QString, secret_key);
        write(content);

        const LoadedCredentials got =
            kestrune::load_credentials(path_, kOcrDefault, kTranslateDefault);
        QCOMPARE(got.problem, QString());
        // One pair is expected in both places, since the file has no separate entries for
        // translation.
        const CredentialPair expected{api_key, secret_key};
        QCOMPARE(got.ocr, expected);
        QCOMPARE(got.translate, expected);
    }

    // Every row but the empty one holds a value from kFileValues, so each of them also tests that
    // the problem text does not repeat what was in the file.
    void unusable_file_data() {
        QTest::addColumn<QByteArray>("content");

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("section in capitals")
            << QByteArray("[OCR]\nclient_id = k3yFromFile\nsecret = s3cretFromFile\n");
        QTest::newRow("no client_id") << QByteArray("[ocr]\nsecret = s3cretFromFile\n");
        QTest::newRow("no secret") << QByteArray("[ocr]\nclient_id = k3yFromFile\n");
        QTest::newRow("entry in another section")
            << QByteArray("[ocr]\nclient_id = k3yFromFile\n[other]\nsecret = s3cretFromFile\n");
        // The two [ocr] parts would make a full pair together, but sections are not merged: the
        // repeat refuses the file.
        QTest::newRow("repeated section")
            << QByteArray("[ocr]\nclient_id = k3yFromFile\n[ocr]\nsecret = s3cretFromFile\n");
        // Names are compared without regard to case, so CLIENT_ID repeats client_id. The file is
        // refused even though both give the same value.
        QTest::newRow("repeated entry") << QByteArray(
            "[ocr]\nclient_id = k3yFromFile\nsecret = s3cretFromFile\n"
            "CLIENT_ID = k3yFromFile\n");
        QTest::newRow("entry before any section")
            << QByteArray("client_id = k3yFromFile\n[ocr]\nsecret = s3cretFromFile\n");
        QTest::newRow("garbage line") << QByteArray(
            "[ocr]\nclient_id = k3yFromFile\nk3yFromFile s3cretFromFile\n"
            "secret = s3cretFromFile\n");
        QTest::newRow("entry without a name")
            << QByteArray("[ocr]\nclient_id = k3yFromFile\n= s3cretFromFile\n");
        QTest::newRow("not text") << QByteArray(
            "[ocr]\nclient_id = k3yFromFile\xff\xfe\n"
            "secret = s3cretFromFile\n");
    }

    void unusable_file() {
        QFETCH(QByteArray, content);
        write(content);
        expect_defaults_with_problem();
    }

    void not_a_small_regular_file_data() { kestrune::test::settings_file_kinds_data(); }

    void not_a_small_regular_file() {
        QFETCH(QString, kind);
        // The pair in the file is sound, so only the kind of file can cause the refusal.
        PLACE_SETTINGS_FILE(
            kind, path_, QByteArray("[ocr]\nclient_id = k3yFromFile\nsecret = s3cretFromFile\n"));
        expect_defaults_with_problem();
        QVERIFY(QFile::remove(path_));
    }

    void unreadable_file() {
        // A folder in the file's place exists but cannot be read as a file, also for root.
        QVERIFY(QDir(dir_.path()).mkdir(QString::fromLatin1(kestrune::kCredentialFileName)));
        expect_defaults_with_problem();
        // init cannot clear a folder with QFile::remove, so it must be gone before the next test.
        QVERIFY(QDir(path_).removeRecursively());
    }

  private:
    // Opened without text mode, so the rows with \n and with \r\n reach the disk exactly as
    // written on every system.
    void write(const QByteArray& content) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    // Fallback is all or nothing: even if the file held one good half, both pairs must be the
    // defaults. As with write, a failed check leaves only this helper and the calling test goes
    // on.
    void expect_defaults_with_problem() {
        const LoadedCredentials got =
            kestrune::load_credentials(path_, kOcrDefault, kTranslateDefault);
        QCOMPARE(got.ocr, kOcrDefault);
        QCOMPARE(got.translate, kTranslateDefault);
        // Trimmed first, so a text of white space alone does not pass as a message.
        QVERIFY(!got.problem.trimmed().isEmpty());
        // Case is ignored so that a value echoed in capitals or small letters is found too.
        for (const QString& value : kFileValues) {
            QVERIFY2(!got.problem.contains(value, Qt::CaseInsensitive), qPrintable(got.problem));
        }
    }

    QTemporaryDir dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(TestIniCredentials)
#include "test_ini_credentials.moc"
