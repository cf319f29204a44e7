// How text files are read and written: which encoding a file is taken in, and which one an
// export is written in. The expectations follow the system's code page, so the same rows
// check Linux (UTF-8), a Chinese Windows (936) and an English one (1252); the Windows build
// runs this test under Wine once in each of the two.

#include "core/text_files.h"
#include "platform/system_text.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace kestrune;

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// What the system's code page makes of `bytes` (every CR LF a line feed), or a null string
// when it refuses them: what the import did with every file before it knew UTF-8.
QString as_code_page(const QByteArray& bytes) {
    QString text;
    if (!platform::decode_system_text(bytes, &text)) {
        return QString();
    }
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// `for_936`, `for_1252` or `for_utf8` as the system's code page asks.
template <typename T>
T by_code_page(const T& for_936, const T& for_1252, const T& for_utf8) {
    switch (platform::system_code_page()) {
        case 936:
            return for_936;
        case 1252:
            return for_1252;
        default:
            return for_utf8;
    }
}

bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class TextFilesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        const unsigned cp = platform::system_code_page();
        QVERIFY2(cp == 936 || cp == 1252 || cp == 65001, qPrintable(QString::number(cp)));
        // Under Wine the run says which code page it asked for: it must be the one in force.
        if (qEnvironmentVariableIsSet("KESTRUNE_EXPECTED_CP")) {
            QCOMPARE(cp, unsigned(qEnvironmentVariableIntValue("KESTRUNE_EXPECTED_CP")));
        }
    }

    void read_data();
    void read();
    void refuses_what_is_no_text_file();
    void write_and_read_back_data();
    void write_and_read_back();
    void unwritable_text_data();
    void unwritable_text();
};

void TextFilesTest::read_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("text");

    const QString refused;  // null: refused
    const auto row = [](const char* name, const QByteArray& bytes, const QString& text) {
        QTest::newRow(name) << bytes << text.isNull() << text;
    };

    // A byte-order mark makes a file UTF-8 whatever the code page, and is no part of the text.
    row("UTF-8 with a mark", kBom + QByteArray("第一行\r\n第二行 abc"),
        QStringLiteral("第一行\n第二行 abc"));
    row("UTF-8 with a mark, ASCII after it", kBom + QByteArray("plain\r\n"),
        QStringLiteral("plain\n"));
    row("UTF-8 with a mark and nothing else", kBom, QStringLiteral(""));
    row("UTF-8 with a mark, Latin", kBom + QByteArray("caf\xC3\xA9"), QStringLiteral("café"));
    row("a mark, then bytes that are not UTF-8", kBom + QByteArray("caf\xE9"), refused);
    row("a mark, then a lone continuation byte", kBom + QByteArray("ab\x80"), refused);

    // Notepad's "Unicode" and PowerShell 5's redirection: UTF-16 after its mark.
    const auto utf16 = [](const QString& text, bool big_endian) {
        QByteArray bytes = big_endian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes.append(big_endian ? high : low).append(big_endian ? low : high);
        }
        return bytes;
    };
    row("UTF-16 little-endian", utf16(QStringLiteral("第一行\r\nab 🙂"), false),
        QStringLiteral("第一行\nab 🙂"));
    row("UTF-16 big-endian", utf16(QStringLiteral("第一行\r\nab"), true),
        QStringLiteral("第一行\nab"));
    row("UTF-16 cut in the middle of a character", utf16(QStringLiteral("ab"), false) + "c",
        refused);

    // Valid UTF-8 that is not all ASCII is UTF-8 without the mark too.
    row("UTF-8, Chinese", QByteArray("第一行\n\n第二行"), QStringLiteral("第一行\n\n第二行"));
    row("UTF-8, Latin", QByteArray("caf\xC3\xA9 cr\xC3\xA8me"), QStringLiteral("café crème"));
    row("UTF-8, four-byte character", QByteArray("ok \xF0\x9F\x99\x82"), QStringLiteral("ok 🙂"));
    row("UTF-8, CR LF and lone CR", QByteArray("\xE4\xB8\x80\r\n\xE4\xBA\x8C\r3"),
        QStringLiteral("一\n二\n3"));
    // The price of that rule, as in Notepad: these GBK bytes of "钱" are valid UTF-8 ("Ǯ").
    row("GBK bytes that are valid UTF-8 too", QByteArray("\xC7\xAE"), QStringLiteral("Ǯ"));

    // Everything else is in the code page, as before.
    row("ASCII", QByteArray("plain text\r\nline 2"), QStringLiteral("plain text\nline 2"));
    row("empty", QByteArray(), QStringLiteral(""));
    row("GBK", QByteArray("\xD6\xD0\xCE\xC4 \xB5\xDA\xB6\xFE\xD0\xD0"),
        by_code_page(QStringLiteral("中文 第二行"), QStringLiteral("ÖÐÎÄ µÚ¶þÐÐ"), refused));
    row("Latin-1", QByteArray("caf\xE9 cr\xE8me"),
        by_code_page(refused, QStringLiteral("café crème"), refused));
    row("bytes neither UTF-8 nor GBK", QByteArray("ab\xFF\xFE cd \xC3("),
        by_code_page(refused, QStringLiteral("abÿþ cd Ã("), refused));
    // Malformed UTF-8 is not UTF-8: what the code page makes of it, if anything.
    const QList<std::pair<const char*, QByteArray>> malformed{
        {"overlong UTF-8", "a \xC0\xAF"},
        {"a surrogate in UTF-8", "a \xED\xA0\x80"},
        {"UTF-8 beyond U+10FFFF", "a \xF4\x90\x80\x80"},
        {"UTF-8 cut short", "a \xE4\xB8"},
    };
    for (const auto& [name, bytes] : malformed) {
        QTest::newRow(name) << bytes << as_code_page(bytes).isNull() << as_code_page(bytes);
    }
}

void TextFilesTest::read() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    QVERIFY(write_bytes(path, bytes));

    const TextFileRead read = read_text_file(path);

    if (refused) {
        QVERIFY2(!read.text, qPrintable(read.text.value_or(QString())));
        QVERIFY(!read.error.isEmpty());
        return;
    }
    QVERIFY2(read.text, qPrintable(read.error));
    QCOMPARE(*read.text, text);
    QVERIFY(read.error.isEmpty());
}

// A FIFO would be read until its writer ends, and a file of gigabytes whole: both are refused
// with a word why.
void TextFilesTest::refuses_what_is_no_text_file() {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(65) << 20));
    }
    const TextFileRead too_big = read_text_file(big);
    QVERIFY(!too_big.text);
    QVERIFY2(too_big.error.contains(QStringLiteral("太大")), qPrintable(too_big.error));
#ifndef _WIN32
    const QString fifo = dir.filePath(QStringLiteral("fifo.txt"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const TextFileRead pipe = read_text_file(fifo);
    QVERIFY(!pipe.text);
    QVERIFY2(pipe.error.contains(QStringLiteral("不是普通文件")), qPrintable(pipe.error));
#endif
}

void TextFilesTest::write_and_read_back_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // What the code page holds is written in it, with no mark, as before; what it cannot
    // hold is written as UTF-8 after the mark.
    QTest::newRow("ASCII") << "  abc\ndef \n" << QByteArray("abc\r\ndef");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("Chinese") << "第一行\n\n第二行 abc"
                             << by_code_page(
                                    QByteArray("\xB5\xDA\xD2\xBB\xD0\xD0\r\n\r\n\xB5\xDA\xB6\xFE"
                                               "\xD0\xD0 abc"),
                                    kBom + QByteArray("第一行\r\n\r\n第二行 abc"),
                                    QByteArray("第一行\r\n\r\n第二行 abc"));
    QTest::newRow("Latin") << "café\nÀ bientôt"
                           << by_code_page(kBom + QByteArray("café\r\nÀ bientôt"),
                                           QByteArray("caf\xE9\r\n\xC0 bient\xF4t"),
                                           QByteArray("café\r\nÀ bientôt"));
    QTest::newRow("Chinese and Latin")
        << "中文 café ő"
        << by_code_page(kBom + QByteArray("中文 café ő"), kBom + QByteArray("中文 café ő"),
                        QByteArray("中文 café ő"));
    QTest::newRow("beyond the BMP")
        << "ok 🙂"
        << by_code_page(kBom + QByteArray("ok 🙂"), kBom + QByteArray("ok 🙂"),
                        QByteArray("ok 🙂"));
    // Windows would put "a" in its place in 1252.
    QTest::newRow("full-width letter")
        << "ａ" << by_code_page(QByteArray("\xA3\xE1"), kBom + QByteArray("ａ"), QByteArray("ａ"));
    // In the code page these would be bytes that read back as other UTF-8 text.
    QTest::newRow("GBK bytes that would read as UTF-8")
        << "钱" << by_code_page(kBom + QByteArray("钱"), kBom + QByteArray("钱"), QByteArray("钱"));
    QTest::newRow("Latin-1 bytes that would read as UTF-8")
        << "Ã©" << by_code_page(kBom + QByteArray("Ã©"), kBom + QByteArray("Ã©"), QByteArray("Ã©"));
}

void TextFilesTest::write_and_read_back() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QString unencodable;
    const std::optional<QByteArray> encoded = encode_text_file(text, &unencodable);
    QVERIFY2(encoded, qPrintable(unencodable));
    QCOMPARE(*encoded, bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    QString error;
    QVERIFY2(write_file_whole(path, *encoded, &error), qPrintable(error));
    const TextFileRead read = read_text_file(path);
    QVERIFY2(read.text, qPrintable(read.error));
    QCOMPARE(*read.text, text.trimmed());
}

void TextFilesTest::unwritable_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unencodable");

    // Half a surrogate pair is no character: not even UTF-8 holds it.
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    QTest::newRow("half a pair") << high << high;
    QTest::newRow("half a pair among Chinese") << "中 " + high + " 文" << high;
    QTest::newRow("both halves, the wrong way round")
        << "ok " + low + high + " 🙂 " + low << low + high;
}

void TextFilesTest::unwritable_text() {
    QFETCH(QString, text);
    QFETCH(QString, unencodable);
    QString named;
    QVERIFY(!encode_text_file(text, &named));
    QCOMPARE(named, unencodable);
}

QTEST_GUILESS_MAIN(TextFilesTest)
#include "test_text_files.moc"
