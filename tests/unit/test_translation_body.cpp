/*
 * Checks the JSON request body that translation_body builds, and what translated_text and
 * translate_token take out of a service's answer. A body is looked at in two ways: members()
 * splits it so that its escapes can be compared byte for byte, then Qt's own parser must give the
 * text back. Answers are made in memory by answer() from a status and a body, and an optional
 * without a value stands for one that could not be used.
 */
#include "services/translate_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTest>

#include <optional>

namespace {

// Splits a body of the form {"name": "value", "name": "value"} into its members, raw (the
// escapes left as they are), in whatever order they come. Any other layout, other blanks
// included, gives an empty map.
QMap<QByteArray, QByteArray> members(const QByteArray& body) {
    QMap<QByteArray, QByteArray> out;
    qsizetype i = 0;
    // Moves `i` only on a match, so after a failed take another can be tried at the same place, as
    // "}" and then ", " are below. Near the end mid() returns fewer bytes, which simply do not
    // match.
    const auto take = [&](const char* what) {
        const QByteArray expected(what);
        if (body.mid(i, expected.size()) != expected) {
            return false;
        }
        i += expected.size();
        return true;
    };
    // A quoted string; a backslash takes the next byte with it.
    const auto quoted = [&](QByteArray* raw) {
        if (!take("\"")) {
            return false;
        }
        const qsizetype start = i;
        while (i < body.size() && body[i] != '"') {
            // In say \"hi\" the step of two passes over each escaped quote, so only a bare one
            // ends the string. A backslash as the last byte carries `i` past the end, hence the >=
            // below.
            i += body[i] == '\\' ? 2 : 1;
        }
        if (i >= body.size()) {
            return false;
        }
        *raw = body.mid(start, i - start);
        ++i;
        return true;
    };
    if (!take("{")) {
        return {};
    }
    for (;;) {
        QByteArray name, value;
        // The order matters: each call goes on from where the one before it stopped. A repeated
        // name is refused because insert() would overwrite the first value and hide the duplicate.
        if (!quoted(&name) || !take(": ") || !quoted(&value) || out.contains(name)) {
            return {};
        }
        out.insert(name, value);
        if (take("}")) {
            // Bytes left after the closing brace spoil the whole body.
            return i == body.size() ? out : QMap<QByteArray, QByteArray>();
        }
        if (!take(", ")) {
            return {};
        }
    }
}

kestrune::HttpResponse answer(int status, const QByteArray& body) {
    kestrune::HttpResponse response;
    response.arrived = true;
    response.status = status;
    response.body = body;
    return response;
}

}  // namespace

// Qt Test calls a slot's _data partner first, then the slot once for each row; QFETCH finds the
// columns by name and type, so both must agree.
class TestTranslationBody : public QObject {
    Q_OBJECT

  private slots:
    void body_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("q");  // as written in the body

        QTest::newRow("Chinese") << u"你好"_qs << QByteArray(R"(\u4f60\u597d)");
        QTest::newRow("quotation mark and backslash")
            << u"say \"hi\" C:\\dir"_qs << QByteArray(R"(say \"hi\" C:\\dir)");
        QTest::newRow("two-character escapes") << u"\b\f\n\r\t"_qs << QByteArray(R"(\b\f\n\r\t)");
        QTest::newRow("other control characters and DEL")
            << QString(u"\u0001\u000b\u001f\u007f"_qs) << QByteArray(R"(\u0001\u000b\u001f\u007f)");
        // One character long, not empty, so six bytes are expected.
        QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(R"(\u0000)");
        QTest::newRow("lower-case hex")
            << u"\u00e9\u00a0\u3000\ufeff"_qs << QByteArray(R"(\u00e9\u00a0\u3000\ufeff)");
        // Two UTF-16 units make this character, each with its own escape: 0x1F600 - 0x10000 is
        // 0xF600, whose upper ten bits 0x3D give d83d and lower ten 0x200 give de00.
        QTest::newRow("beyond U+FFFF") << u"\U0001F600"_qs << QByteArray(R"(\ud83d\ude00)");
        QTest::newRow("slash, space and tilde plain") << u"a/b ~"_qs << QByteArray("a/b ~");
        QTest::newRow("recognised lines") << u"第一行：\"引文\"\n第二行"_qs
                                          << QByteArray(R"(\u7b2c\u4e00\u884c\uff1a\"\u5f15)"
                                                        R"(\u6587\"\n\u7b2c\u4e8c\u884c)");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void body() {
        QFETCH(QString, text);
        QFETCH(QByteArray, q);
        const QByteArray body = kestrune::translation_body(text);

        const QMap<QByteArray, QByteArray> expected = {{"from", "auto"}, {"to", "auto"}, {"q", q}};
        QCOMPARE(members(body), expected);
        for (const char byte : body) {
            // Holds whether char is signed or not: a byte from 0x80 up is either negative or above
            // 0x7e.
            QVERIFY2(byte >= 0x20 && byte <= 0x7e, body.constData());
        }

        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value(QStringLiteral("q")).toString(), text);
    }

    void chinese_body_in_full() {
        // Any member order would do; the program's own is fixed, so the body is byte-stable.
        const QByteArray body = kestrune::translation_body(u"你好"_qs);
        QCOMPARE(members(body).size(), 3);
        QCOMPARE(body, QByteArray(R"({"from": "auto", "to": "auto", "q": "\u4f60\u597d"})"));
    }

    void translated_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");

        // A line feed follows every dst, the last one too, and src is left out.
        QTest::newRow("two dst") << 200
                                 << QByteArray(R"({"result": {"trans_result": [)"
                                               R"({"src": "a", "dst": "A"}, {"dst": "B"}]}})")
                                 << true << u"A\nB\n"_qs;
        // An empty list is still an answer: the text is present and empty, unlike the rows below
        // that give no value.
        QTest::newRow("empty trans_result")
            << 200 << QByteArray(R"({"result": {"trans_result": []}})") << true << QString();
        // The body decides, not the status.
        QTest::newRow("status 500 with a good answer")
            << 500 << QByteArray(R"({"result": {"trans_result": [{"dst": "你好"}]}})") << true
            << u"你好\n"_qs;
        QTest::newRow("service error")
            << 200 << QByteArray(R"({"error_code": 31, "error_msg": "x"})") << false << QString();
        QTest::newRow("result not an object")
            << 200 << QByteArray(R"({"result": [{"trans_result": []}]})") << false << QString();
        QTest::newRow("no trans_result")
            << 200 << QByteArray(R"({"result": {"from": "en"}})") << false << QString();
        QTest::newRow("trans_result not a list")
            << 200 << QByteArray(R"({"result": {"trans_result": {"dst": "A"}}})") << false
            << QString();
        // One bad entry voids the whole answer; the "A" before it is not returned alone.
        QTest::newRow("one entry without dst")
            << 200 << QByteArray(R"({"result": {"trans_result": [{"dst": "A"}, {"src": "b"}]}})")
            << false << QString();
        QTest::newRow("dst not text")
            << 200 << QByteArray(R"({"result": {"trans_result": [{"dst": 1}]}})") << false
            << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>502</html>") << false << QString();
    }

    void translated() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, present);
        QFETCH(QString, text);
        const std::optional<QString> got = kestrune::translated_text(answer(status, body));
        QCOMPARE(got.has_value(), present);
        // QCOMPARE leaves the function on a mismatch, so `got` surely holds a value when it is
        // dereferenced.
        if (present) {
            QCOMPARE(*got, text);
        }
    }

    void token_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("token");

        QTest::newRow("token") << 200
                               << QByteArray(R"({"access_token": "24.ab/c+d", "expires_in": 1})")
                               << true << u"24.ab/c+d"_qs;
        // As with translations, a usable body counts whatever the status.
        QTest::newRow("token with status 401")
            << 401 << QByteArray(R"({"access_token": "t"})") << true << u"t"_qs;
        QTest::newRow("no token") << 401 << QByteArray(R"({"error": "invalid_client"})") << false
                                  << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("access_token=t") << false << QString();
    }

    void token() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, present);
        QFETCH(QString, token);
        const std::optional<QString> got = kestrune::translate_token(answer(status, body));
        QCOMPARE(got.has_value(), present);
        if (present) {
            QCOMPARE(*got, token);
        }
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(TestTranslationBody)
#include "test_translation_body.moc"
