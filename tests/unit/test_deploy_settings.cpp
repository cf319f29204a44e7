/*
 * Checks how deployment settings are built: values compiled into the program come first, and an
 * ini file is laid over them or, when it cannot be used, dropped as a whole. The tests write a
 * file at one path in a temporary directory, load it and compare the result with an expected
 * struct. init() works out that path and clears it before every test row, so a test that writes
 * nothing meets no file. A function ending in _data supplies the rows that Qt Test feeds to the
 * function of the same name without the suffix.
 */
#include "core/deploy_settings.h"
#include "core/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "support/settings_file_kinds.h"

using kestrune::DeploySettings;

namespace {

// Goes field by field so that a failure names the value that differs. A failing QCOMPARE returns
// from this helper only: the calling test is marked as failed but carries on.
void compare(const DeploySettings& got, const DeploySettings& want) {
    QCOMPARE(got.api_host, want.api_host);
    QCOMPARE(got.manifest_url, want.manifest_url);
    QCOMPARE(got.download_url, want.download_url);
    QCOMPARE(got.tutorial_url, want.tutorial_url);
    QCOMPARE(got.ocr_default, want.ocr_default);
    QCOMPARE(got.translate_default, want.translate_default);
    QCOMPARE(got.ca_file, want.ca_file);
    QCOMPARE(got.ocr_engine, want.ocr_engine);
    QCOMPARE(got.local_ocr_languages, want.local_ocr_languages);
    QCOMPARE(got.tessdata_dir, want.tessdata_dir);
    QCOMPARE(got.ocr_models_dir, want.ocr_models_dir);
}

}  // namespace

class TestDeploySettings : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and each of its data rows. The directory is
    // shared by them all, so the file of the previous row has to go; the result of the removal is
    // not looked at because usually there is nothing to remove.
    void init() {
        QVERIFY(dir_.isValid());
        ini_ = dir_.filePath(QString::fromLatin1(kestrune::kDeployFileName));
        QFile::remove(ini_);
    }

    // The defaults this build was configured with (the project's stock values).
    void compiled_defaults() {
        const DeploySettings d = DeploySettings::compiled_defaults();
        QCOMPARE(d.api_host, QStringLiteral("aip.baidubce.com"));
        QCOMPARE(d.tutorial_url, QStringLiteral("https://cloud.baidu.com/doc/OCR/s/dk3iqnq51"));
        QVERIFY(d.manifest_url.endsWith(QStringLiteral("/down/ocr_updata.json")));
    }

    void no_file_gives_compiled_defaults() {
        compare(kestrune::load_deploy_settings(ini_), DeploySettings::compiled_defaults());
    }

    void keys_override_one_by_one() {
        // One file covers several rules: key names match in either case, a colon separates as well
        // as an equals sign, an unknown key does not spoil the file, and a known key under another
        // section has no effect.
        write(
            "# test servers\n[deploy]\nAPI_HOST = 127.0.0.1:8443\n"
            "manifest_url = http://127.0.0.1:8080/down/ocr_updata.json\n"
            "ocr_client_id = OcrKeyFromDeployIni0123\n"
            "translate_secret_key : TrSecretFromDeployIni0123456789a\n"
            "unknown_key = ignored\n[other]\ntutorial_url = http://ignored/\n");
        // The expected values start from the defaults, so each key the file leaves out must keep
        // its own. Each key pair gets just one half from the file, which shows that the halves are
        // overridden separately.
        DeploySettings want = DeploySettings::compiled_defaults();
        want.api_host = QStringLiteral("127.0.0.1:8443");
        want.manifest_url = QStringLiteral("http://127.0.0.1:8080/down/ocr_updata.json");
        want.ocr_default.api_key = QStringLiteral("OcrKeyFromDeployIni0123");
        want.translate_default.secret_key = QStringLiteral("TrSecretFromDeployIni0123456789a");
        compare(kestrune::load_deploy_settings(ini_), want);
    }

    // Every key that names a file or folder: a relative name is beside deploy.ini.
    void paths_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("beside_ini");
        for (const char* key : {"ca_file", "tessdata_dir", "ocr_models_dir"}) {
            QTest::addRow("%s, relative", key) << key << "certs/sub" << true;
            QTest::addRow("%s, bare name", key) << key << "data" << true;
            // The temporary folder is absolute on whichever platform runs the test; a literal path
            // with a leading slash would have no drive on Windows.
            QTest::addRow("%s, absolute", key)
                << key << QDir::tempPath() + QStringLiteral("/ca/root") << false;
        }
    }

    void paths() {
        QFETCH(QString, key);
        QFETCH(QString, written);
        QFETCH(bool, beside_ini);
        // Passing both values to one arg() call fills the markers in a single pass, so a percent
        // sign inside the path could not be mistaken for a marker.
        write(QStringLiteral("[deploy]\n%1 = %2\n").arg(key, written).toUtf8());
        const DeploySettings settings = kestrune::load_deploy_settings(ini_);
        // The last branch takes whatever key is left, so a key added to paths_data() needs its own
        // branch here or it would be checked against ocr_models_dir.
        const QString got = key == QLatin1String("ca_file")        ? settings.ca_file
                            : key == QLatin1String("tessdata_dir") ? settings.tessdata_dir
                                                                   : settings.ocr_models_dir;
        // A relative name means a place beside deploy.ini, wherever the program was started.
        const QString want = beside_ini ? QDir(dir_.path()).filePath(written) : written;
        // Both sides are cleaned because the same place can be spelled with doubled separators or
        // dot segments.
        QCOMPARE(QDir::cleanPath(got), QDir::cleanPath(want));
    }

    // Rows for unusable_file(). All but the empty one also set api_host, so a loader that kept the
    // good part of a bad file would differ from the defaults and fail.
    void unusable_file_data() {
        QTest::addColumn<QByteArray>("content");
        // The section name is matched with its case, unlike the key names: [Deploy] is not
        // [deploy].
        QTest::newRow("no deploy section") << QByteArray("[Deploy]\napi_host = 127.0.0.1:1\n");
        QTest::newRow("garbage") << QByteArray(
            "[deploy]\napi_host = 127.0.0.1:1\nthis is not ini\n");
        QTest::newRow("repeated key")
            << QByteArray("[deploy]\napi_host = 127.0.0.1:1\napi_host = 127.0.0.1:2\n");
        // The byte 0xFF cannot occur anywhere in valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("[deploy]\napi_host = 127.0.0.1:1\xff\n");
        QTest::newRow("empty") << QByteArray();
        // A bad value for one key also discards the valid api_host line above it.
        QTest::newRow("unknown OCR engine")
            << QByteArray("[deploy]\napi_host = 127.0.0.1:1\nocr_engine = tesseract\n");
    }

    // Which engine reads text: the deployment's choice, and for auto whether the OCR keys
    // are usable.
    void engine_choice_data() {
        QTest::addColumn<QByteArray>("deploy");  // the [deploy] entries after api_host
        QTest::addColumn<bool>("keys_from_file");
        QTest::addColumn<bool>("local");
        const QByteArray pair = "ocr_client_id = k\nocr_secret = s\n";
        QTest::newRow("auto, key file read") << QByteArray() << true << false;
        QTest::newRow("auto, default pair") << pair << false << false;
        // Half a pair is not usable, so auto turns to the local engine. This row needs compiled
        // defaults that hold no secret to complete the pair.
        QTest::newRow("auto, half a default pair")
            << QByteArray("ocr_client_id = k\n") << false << true;
        QTest::newRow("auto, neither") << QByteArray() << false << true;
        QTest::newRow("auto written out") << QByteArray("ocr_engine = auto\n") << false << true;
        // A named engine is taken as written: baidu stays chosen without keys, and in the next row
        // local stays chosen although keys come from both places.
        QTest::newRow("baidu, no keys") << QByteArray("ocr_engine = baidu\n") << false << false;
        QTest::newRow("local, keys everywhere")
            << QByteArray("ocr_engine = local\n" + pair) << true << true;
    }

    void engine_choice() {
        QFETCH(QByteArray, deploy);
        QFETCH(bool, keys_from_file);
        QFETCH(bool, local);
        write("[deploy]\napi_host = 127.0.0.1:1\n" + deploy);
        const DeploySettings settings = kestrune::load_deploy_settings(ini_);
        // Checked before the choice of engine: had the file been rejected, the compiled defaults
        // would be judged instead, and rows expecting what auto gives could pass without their
        // entries being read.
        QCOMPARE(settings.api_host, QStringLiteral("127.0.0.1:1"));  // the file was used
        QCOMPARE(kestrune::use_local_ocr(settings, keys_from_file), local);
    }

    // The word the settings dialog writes for an engine is the one read back as that engine.
    void engine_words_read_back() {
        // The list is written out by hand, so a new engine is tested only once it is added here.
        for (const kestrune::OcrEngine engine :
             {kestrune::OcrEngine::Auto, kestrune::OcrEngine::Baidu, kestrune::OcrEngine::Local})
            QCOMPARE(kestrune::ocr_engine_from_text(kestrune::ocr_engine_text(engine)), engine);
    }

    // Comments after a value, as whoever deploys writes them: ; or # after white space.
    void comments_after_values_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("api_host");
        QTest::newRow("semicolon")
            << QByteArray("api_host = h.example:1   ; the host\n") << "h.example:1";
        QTest::newRow("hash, tab")
            << QByteArray("api_host = h.example:1\t# the host\n") << "h.example:1";
        // The comment is cut off and leaves an empty value, which replaces the default host
        // instead of leaving it in place.
        QTest::newRow("only a comment") << QByteArray("api_host =        ; none yet\n") << "";
        // Without white space before it the semicolon belongs to the value, so h.example:1;x is
        // kept whole.
        QTest::newRow("no white space before")
            << QByteArray("api_host = h.example:1;x\n") << "h.example:1;x";
    }

    void comments_after_values() {
        QFETCH(QByteArray, line);
        QFETCH(QString, api_host);
        write("[deploy]\nocr_engine = local   ; on the machine\n" + line);
        const DeploySettings settings = kestrune::load_deploy_settings(ini_);
        QCOMPARE(settings.api_host, api_host);
        QCOMPARE(settings.ocr_engine, kestrune::OcrEngine::Local);
    }

    // The README's example, copied as it stands, is accepted.
    void readme_example_is_accepted() {
        QFile readme(QStringLiteral(KESTRUNE_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // The match includes the section line, so an ini block in the README that starts with
        // another section is passed over.
        const qsizetype start = text.indexOf(QStringLiteral("```ini\n[deploy]\n"));
        QVERIFY(start >= 0);
        // Only the fence is skipped; the [deploy] line stays in the text, since keys outside that
        // section would not count. The search for the closing fence starts here so that it cannot
        // find the opening one.
        const qsizetype body = start + QStringLiteral("```ini\n").size();
        const qsizetype end = text.indexOf(QStringLiteral("```"), body);
        QVERIFY(end > body);
        write(text.mid(body, end - body).toUtf8());
        // The base differs from the example in these four fields. The compiled defaults already
        // hold the example's host, engine and languages, so loading over them would not show that
        // the file was used.
        DeploySettings base;
        base.api_host = QStringLiteral("base.example:1");
        base.ocr_engine = kestrune::OcrEngine::Baidu;
        base.local_ocr_languages = QStringLiteral("eng");
        base.ca_file = QStringLiteral("/base/ca.pem");
        const DeploySettings got = kestrune::load_deploy_settings(ini_, base);
        QCOMPARE(got.api_host, QStringLiteral("aip.baidubce.com"));
        QCOMPARE(got.ocr_engine, kestrune::OcrEngine::Auto);
        QCOMPARE(got.local_ocr_languages, QStringLiteral("chi_sim+eng"));
        // The example gives this key an empty value, which must clear /base/ca.pem and must not
        // turn into the folder of the ini file.
        QCOMPARE(got.ca_file, QString());
        QCOMPARE(got.tessdata_dir, QString());
        QVERIFY(got.manifest_url.startsWith(QStringLiteral("https://")));
    }

    // An installed program reads the system file first; the one beside the executable
    // overrides it key by key, and one that cannot be used leaves the system's values.
    void files_in_layers() {
        DeploySettings system = DeploySettings::compiled_defaults();
        system.api_host = QStringLiteral("system.example:1");
        system.manifest_url = QStringLiteral("https://system.example/m.json");
        write("[deploy]\nmanifest_url = https://beside.example/m.json\n");
        DeploySettings want = system;
        want.manifest_url = QStringLiteral("https://beside.example/m.json");
        compare(kestrune::load_deploy_settings(ini_, system), want);
        // write() truncates, so the manifest_url of the first round is gone. The result must be
        // the system values passed as the base, not the compiled defaults.
        write("[deploy]\nnot ini at all\n");
        compare(kestrune::load_deploy_settings(ini_, system), system);
        QVERIFY(
            kestrune::system_deploy_file().isEmpty() ||
            kestrune::system_deploy_file().endsWith(QStringLiteral("/kestrune-ocr/deploy.ini")));
    }

    void local_engine_settings() {
        write("[deploy]\nlocal_ocr_languages = eng\ntessdata_dir = data\n");
        const DeploySettings settings = kestrune::load_deploy_settings(ini_);
        QCOMPARE(settings.local_ocr_languages, QStringLiteral("eng"));
        // Relative to the file, like ca_file.
        QCOMPARE(settings.tessdata_dir, QDir(dir_.path()).filePath(QStringLiteral("data")));
        QCOMPARE(DeploySettings::compiled_defaults().local_ocr_languages,
                 QStringLiteral("chi_sim+eng"));
        QCOMPARE(DeploySettings::compiled_defaults().ocr_engine, kestrune::OcrEngine::Auto);
    }

    // Takes its rows from unusable_file_data() further up.
    void unusable_file() {
        QFETCH(QByteArray, content);
        write(content);
        compare(kestrune::load_deploy_settings(ini_), DeploySettings::compiled_defaults());
    }

    void not_a_small_regular_file_data() { kestrune::test::settings_file_kinds_data(); }

    void not_a_small_regular_file() {
        QFETCH(QString, kind);
        PLACE_SETTINGS_FILE(kind, ini_, QByteArray("[deploy]\napi_host = 127.0.0.1:1\n"));
        compare(kestrune::load_deploy_settings(ini_), DeploySettings::compiled_defaults());
        // Removal is checked here, where init() would ignore a failure and let the leftover reach
        // the next row.
        QVERIFY(QFile::remove(ini_));
    }

    void unreadable_file() {
        // A directory in the file's place exists but cannot be read as a file. QFile::remove() in
        // init() does not delete directories, so the test has to take it away itself.
        QVERIFY(QDir(dir_.path()).mkdir(QString::fromLatin1(kestrune::kDeployFileName)));
        compare(kestrune::load_deploy_settings(ini_), DeploySettings::compiled_defaults());
        QVERIFY(QDir(ini_).removeRecursively());
    }

    void api_url_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("stock host") << "aip.baidubce.com"
                                    << "/oauth/2.0/token"
                                    << "https://aip.baidubce.com/oauth/2.0/token";
        QTest::newRow("with port") << "127.0.0.1:8443"
                                   << "/rest/2.0/ocr/v1/general_basic"
                                   << "https://127.0.0.1:8443/rest/2.0/ocr/v1/general_basic";
        // The brackets keep the colons of the address apart from the one before the port, and they
        // must still be there in the finished URL.
        QTest::newRow("IPv6 with port") << "[::1]:9443"
                                        << "/x"
                                        << "https://[::1]:9443/x";
    }

    void api_url() {
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, url);
        DeploySettings s = DeploySettings::compiled_defaults();
        s.api_host = host;
        const QUrl got = s.api_url(path);
        QVERIFY(got.isValid());
        QCOMPARE(got.toString(), url);
    }

  private:
    // Replaces the whole file, which lets one test write twice. Opened without text mode, so line
    // ends and odd bytes reach the disk unchanged on every platform; the file is closed on return,
    // before a test loads it.
    void write(const QByteArray& content) {
        QFile file(ini_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    QTemporaryDir dir_;
    QString ini_;
};

QTEST_GUILESS_MAIN(TestDeploySettings)
#include "test_deploy_settings.moc"
