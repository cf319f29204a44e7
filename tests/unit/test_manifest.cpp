/*
 * Checks how an update notice is made from the body of a manifest reply, and how a double is
 * written as text. A body goes through parse_manifest, and its optional result goes with the
 * program's version into update_notice; without a version, or with one not above the program's,
 * the notice is empty. read_manifest is checked separately for the reason it gives when it
 * refuses. Qt runs notice and float_text once per row of the slot with the same name plus _data,
 * so each column must be fetched under the name and type it was added with.
 */
#include "core/number_text.h"
#include "services/manifest.h"

#include <QTest>

#include <limits>

namespace {

// Depth 2 gives {"newversion": 2, "x": [[]]}. The brackets balance and the version is above 1.0,
// so nothing but the depth can be the reason for a refusal.
QByteArray deeply_nested(int depth) {
    return R"({"newversion": 2, "x": )" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

}  // namespace

class TestManifest : public QObject {
    Q_OBJECT

  private slots:
    // The program is version 1.0; every body below is what a 200 reply carried.
    void notice_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");

        // A null QString compares equal to an empty one, so these rows accept either.
        const QString none;
        const auto newer = [](const char* v) {
            return QStringLiteral("  最新版为V%1，您需要升级。").arg(QLatin1String(v));
        };
        QTest::newRow("1.1") << QByteArray(R"({"newversion": 1.1})") << newer("1.1");
        // The notice shows the number, not its spelling in the body: 1.10 is the same double as
        // 1.1. Whole numbers differ, as 2 stays "2" while 2.0 gives "2.0".
        QTest::newRow("1.10") << QByteArray(R"({"newversion": 1.10})") << newer("1.1");
        QTest::newRow("2") << QByteArray(R"({"newversion": 2})") << newer("2");
        QTest::newRow("2.0") << QByteArray(R"({"newversion": 2.0})") << newer("2.0");
        QTest::newRow("1e1") << QByteArray(R"({"newversion": 1e1})") << newer("10.0");
        // This is the next double after 1.0, so a comparison with any tolerance would miss it.
        QTest::newRow("just above 1.0")
            << QByteArray(R"({"newversion": 1.0000000000000002})") << newer("1.0000000000000002");
        QTest::newRow("1.0") << QByteArray(R"({"newversion": 1.0})") << none;
        QTest::newRow("1") << QByteArray(R"({"newversion": 1})") << none;
        QTest::newRow("0.9") << QByteArray(R"({"newversion": 0.9})") << none;
        QTest::newRow("-2") << QByteArray(R"({"newversion": -2})") << none;
        QTest::newRow("other members ignored")
            << QByteArray(R"({"url": "x", "newversion": 1.1, "notes": ["a"]})") << newer("1.1");
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"newversion\": 1.1}") << newer("1.1");
        QTest::newRow("string 1.1") << QByteArray(R"({"newversion": "1.1"})") << none;
        QTest::newRow("true") << QByteArray(R"({"newversion": true})") << none;
        QTest::newRow("null") << QByteArray(R"({"newversion": null})") << none;
        QTest::newRow("missing member") << QByteArray(R"({"version": 2})") << none;
        QTest::newRow("array") << QByteArray(R"([{"newversion": 2}])") << none;
        QTest::newRow("bare number") << QByteArray("2") << none;
        QTest::newRow("not JSON") << QByteArray("<html>404</html>") << none;
        QTest::newRow("trailing text") << QByteArray(R"({"newversion": 2} x)") << none;
        QTest::newRow("empty") << QByteArray() << none;
        // The bytes C0 AF are an overlong form that UTF-8 forbids; the JSON around them is well
        // formed.
        QTest::newRow("not UTF-8")
            << QByteArray("{\"newversion\": 2, \"n\": \"\xC0\xAF\"}") << none;
        // The length is given because the constructor would otherwise stop at the first zero byte,
        // after three bytes. The 9 takes in the literal's own terminating zero.
        QTest::newRow("UTF-16 mark") << QByteArray("\xFF\xFE{\0\"\0n\0", 9) << none;
        // The brackets inside the string are text and must not count towards the depth.
        QTest::newRow("nested a little")
            << QByteArray("{\"newversion\": 2, \"x\": [ [ [{\"a\": \"] ]\"}] ] ]}") << newer("2");
        // Far deeper than any stack holds when a document is walked recursively.
        QTest::newRow("nested deeply") << deeply_nested(400000) << none;
    }

    void notice() {
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        QCOMPARE(kestrune::update_notice(kestrune::parse_manifest(body), 1.0), notice);
    }

    // A refusal leaves both the version and the JSON empty, and only the problem says why.
    void deep_manifest_is_refused_with_a_reason() {
        const kestrune::ManifestRead read = kestrune::read_manifest(deeply_nested(400000));
        QVERIFY(!read.version);
        QVERIFY(read.json.isEmpty());
        QCOMPARE(read.problem, QStringLiteral("版本信息的嵌套层次过深。"));
    }

    void parsed_value() {
        const auto v = kestrune::parse_manifest(R"({"newversion": 1.25})");
        QVERIFY(v.has_value());
        QCOMPARE(v->value, 1.25);
        QCOMPARE(v->text, QStringLiteral("1.25"));
        QVERIFY(!kestrune::parse_manifest(R"({"newversion": "2"})").has_value());
    }

    void no_manifest_no_notice() {
        QCOMPARE(kestrune::update_notice(std::nullopt, 1.0), QString());
    }

    // Written the way Python's repr writes a float.
    void float_text_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("1.0") << 1.0 << "1.0";
        QTest::newRow("2.0") << 2.0 << "2.0";
        QTest::newRow("0.0") << 0.0 << "0.0";
        // Negative zero equals 0.0 in a comparison, so only the text can show that the sign is
        // kept.
        QTest::newRow("-0.0") << -0.0 << "-0.0";
        QTest::newRow("1.25") << 1.25 << "1.25";
        QTest::newRow("-1.5") << -1.5 << "-1.5";
        QTest::newRow("0.1") << 0.1 << "0.1";
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("123456.0") << 123456.0 << "123456.0";
        QTest::newRow("0.0001") << 0.0001 << "0.0001";
        QTest::newRow("1.5e-05") << 1.5e-05 << "1.5e-05";
        QTest::newRow("1.234e-07") << 1.234e-07 << "1.234e-07";
        // Doubles are 2 apart here, so this is the last one below 1e16, where the exponent form
        // begins.
        QTest::newRow("largest plain") << 9999999999999998.0 << "9999999999999998.0";
        QTest::newRow("1e16") << 1e16 << "1e+16";
        QTest::newRow("1.2345678901234568e+17") << 123456789012345680.0 << "1.2345678901234568e+17";
        QTest::newRow("1e+100") << 1e100 << "1e+100";
        QTest::newRow("max") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
        QTest::newRow("denormal min") << std::numeric_limits<double>::denorm_min() << "5e-324";
    }

    void float_text() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(kestrune::float_text(value), text);
    }
};

QTEST_GUILESS_MAIN(TestManifest)
#include "test_manifest.moc"
