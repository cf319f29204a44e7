/*
 * Checks the helpers that read a text pane's document, count its characters, hide access tokens
 * and word the count label. The pane tests build a QTextDocument from a layout string with fill(),
 * then take its plain content, strip the white space at both ends and count code points, in that
 * order. The remaining tests call single helpers on plain strings, including malformed UTF-16.
 */
#include "core/text_util.h"

#include <QImage>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

// Stands for "a picture here" in the table; the object replacement character is what a
// text document itself holds in a picture's place.
constexpr QChar kPicture = QChar::ObjectReplacementCharacter;

// A document filled the way the pane is filled: text typed or inserted at the cursor, with
// pictures placed in the text.
void fill(QTextDocument& doc, const QString& layout) {
    const QUrl url(QStringLiteral("kestrune-test://picture"));
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Registers the picture under its URL, so that insertImage can refer to it by name without
    // loading anything.
    doc.addResource(QTextDocument::ImageResource, url, picture);

    QTextCursor cursor(&doc);
    // There is one part more than there are pictures: "x", picture, "y" gives two parts with one
    // insertion between them. A picture alone gives two empty parts, which insert no text.
    const QStringList parts = layout.split(kPicture);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            cursor.insertImage(url.toString());
        }
        cursor.insertText(parts[i]);
    }
}

// Stripping before counting drops the line feed that pane_content ends with: "a b" is read as "a
// b\n", stripped to "a b" and counted as 3.
qsizetype character_count(const QTextDocument& doc) {
    return kestrune::count_code_points(kestrune::strip_unicode(kestrune::pane_content(doc)));
}

}  // namespace

class TestTextUtil : public QObject {
    Q_OBJECT

  private slots:
    void pane_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("count");

        const QString pic(kPicture);
        QTest::newRow("empty") << ""
                               << "\n"
                               << 0;
        // The typed line break and the closing one both show in the content, but neither counts,
        // nor do the outer spaces.
        QTest::newRow("spaces ab space line break") << "  ab \n"
                                                    << "  ab \n\n"
                                                    << 2;
        QTest::newRow("a space b") << "a b"
                                   << "a b\n"
                                   << 3;
        // A line break between characters is counted like any other character.
        QTest::newRow("a line break b") << "a\nb"
                                        << "a\nb\n"
                                        << 3;
        // A line separator comes back as an ordinary line feed.
        QTest::newRow("a line separator b") << u"a\u2028b"_qs << "a\nb\n" << 3;
        // A picture leaves no character in the content, not even its placeholder.
        QTest::newRow("picture alone") << pic << "\n" << 0;
        QTest::newRow("text around a picture") << "x" + pic + "y\n"
                                               << "xy\n\n"
                                               << 2;
        QTest::newRow("ideographic space")
            << u"\u3000a\u3000b\u3000"_qs << u"\u3000a\u3000b\u3000\n"_qs << 3;
        QTest::newRow("no-break space")
            << u"\u00A0a\u00A0b\u00A0"_qs << u"\u00A0a\u00A0b\u00A0\n"_qs << 3;
        // Tab and U+001F go at the front, U+001C, U+0085 and U+2003 at the end, which leaves the
        // single letter.
        QTest::newRow("tab and separators")
            << u"\t\u001Fa\u001C\u0085\u2003"_qs << u"\t\u001Fa\u001C\u0085\u2003\n"_qs << 1;
        QTest::newRow("zero-width space is not white space")
            << u"\u200Ba"_qs << u"\u200Ba\n"_qs << 2;
        QTest::newRow("beyond U+FFFF") << u"a\U0001F600b"_qs << u"a\U0001F600b\n"_qs << 3;
        QTest::newRow("Chinese") << u"你好，世界"_qs << u"你好，世界\n"_qs << 5;
    }

    void pane() {
        QFETCH(QString, layout);
        QFETCH(QString, content);
        QFETCH(int, count);

        QTextDocument doc;
        fill(doc, layout);
        QCOMPARE(kestrune::pane_content(doc), content);
        // QCOMPARE wants the same type on both sides, hence the cast of the int column.
        QCOMPARE(character_count(doc), qsizetype(count));
        QCOMPARE(kestrune::has_picture(doc), layout.contains(kPicture));
    }

    // The picture stands alone in the third paragraph, so a search that stopped at the first would
    // miss it. That paragraph reads as an empty line.
    void picture_in_a_later_paragraph() {
        QTextDocument doc;
        fill(doc, u"first\nsecond\n\uFFFC"_qs);
        QVERIFY(kestrune::has_picture(doc));
        QCOMPARE(kestrune::pane_content(doc), QStringLiteral("first\nsecond\n\n"));
    }

    void strip_keeps_inner_white_space() {
        QCOMPARE(kestrune::strip_unicode(u"\u3000\u00A0 a\u3000\u00A0b \n\u3000"),
                 u"a\u3000\u00A0b"_qs);
        QCOMPARE(kestrune::strip_unicode(u" \n\t"), QString());
    }

    void code_points_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        const auto units = [](std::u16string_view u) {
            return QString::fromUtf16(u.data(), u.size());
        };
        QTest::newRow("pair") << units(u"\xd83d\xde00") << 1;
        // The literal is split because "b" is a hexadecimal digit and would otherwise be read as
        // part of the escape. An unpaired half counts as one: a, the half, b.
        QTest::newRow("lone low") << units(
                                         u"a\xde00"
                                         u"b")
                                  << 3;
        QTest::newRow("lone high") << units(
                                          u"\xd83d"
                                          u"b")
                                   << 2;
        // The first high half has no partner and counts alone; the second forms a pair with the
        // low one.
        QTest::newRow("two highs, one low") << units(u"\xd83d\xd83d\xde00") << 2;
        QTest::newRow("two lows") << units(u"\xde00\xde00") << 2;
    }

    void code_points() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(kestrune::count_code_points(text), qsizetype(count));
    }

    void redact_tokens_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        // The value ends at the space, so the rest of the request line survives.
        QTest::newRow("echoed request line")
            << "<pre>POST /rpc/2.0/mt/texttrans/v1?access_token=24.abc-DEF.2592000 HTTP/1.1</pre>"
            << "<pre>POST /rpc/2.0/mt/texttrans/v1?access_token=*** HTTP/1.1</pre>";
        QTest::newRow("among other parameters") << "?a=1&access_token=t0k&b=2"
                                                << "?a=1&access_token=***&b=2";
        // In percent-encoded text everything after %3D goes, including the encoded "&x" that
        // follows the token.
        QTest::newRow("percent-encoded") << "next=%3Faccess_token%3Dt0k%26x"
                                         << "next=%3Faccess_token%3D***";
        // Only the value between the quotes is replaced, so the text remains valid JSON.
        QTest::newRow("JSON member") << R"({"access_token": "24.secret", "expires_in": 2592000})"
                                     << R"({"access_token": "***", "expires_in": 2592000})";
        QTest::newRow("any case") << "ACCESS_TOKEN=t0k"
                                  << "ACCESS_TOKEN=***";
        // The words "Access token" with a space are not the parameter name and stay as they are.
        QTest::newRow("no token") << R"({"error_code": 110, "error_msg": "Access token invalid"})"
                                  << R"({"error_code": 110, "error_msg": "Access token invalid"})";
    }

    void redact_tokens() {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(kestrune::redact_tokens(text), redacted);
    }

    // The number is written without digit grouping.
    void word_count_text() {
        QCOMPARE(kestrune::word_count_text(0), QStringLiteral("字数：0"));
        QCOMPARE(kestrune::word_count_text(12345), QStringLiteral("字数：12345"));
    }
};

// Text documents work with fonts, which need a GUI application and not just a core one.
QTEST_MAIN(TestTextUtil)
#include "test_text_util.moc"
