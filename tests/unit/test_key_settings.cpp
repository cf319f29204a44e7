// The [keys] section of the settings file.

#include "core/key_settings.h"

#include <QtTest>

using namespace kestrune;

using Entries = std::vector<std::pair<QString, QString>>;
// Lets the list travel in a QVariant, which test columns and QFETCH need. The alias is required
// because the macro would split the full type at its comma.
Q_DECLARE_METATYPE(Entries)

class KeySettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void read_data() {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("global");
        QTest::addColumn<QStringList>("keys");  // recognise, screenshot, clipboard, repeat
        QTest::addColumn<QString>("wrong");     // named in the problem, or empty for none
        // The order must be that of kKeyActions, which read() walks to collect the keys.
        const QStringList defaults{"Ctrl+Alt+O", "Ctrl+Alt+P", "Ctrl+Alt+V", "Ctrl+Alt+R"};
        QTest::newRow("none") << Entries{} << false << defaults << QString();
        // The value is accepted in capitals and with blanks around it.
        QTest::newRow("on, one key of the user's")
            << Entries{{"global", " TRUE "}, {"recognise", "Ctrl+Shift+F9"}} << true
            << QStringList{"Ctrl+Shift+F9", "Ctrl+Alt+P", "Ctrl+Alt+V", "Ctrl+Alt+R"} << QString();
        QTest::newRow("off, empty value keeps the default")
            << Entries{{"global", "false"}, {"screenshot", ""}} << false << defaults << QString();
        QTest::newRow("a word that is no key")
            << Entries{{"clipboard", "Ctrl+Alt+Banana"}} << false << defaults << "clipboard";
        // A refused key leaves the default in force, and the problem text names the entry.
        QTest::newRow("a plain letter would fire while typing")
            << Entries{{"repeat", "R"}} << false << defaults << "repeat";
        QTest::newRow("two chords are no hot key")
            << Entries{{"repeat", "Ctrl+K, Ctrl+R"}} << false << defaults << "repeat";
        QTest::newRow("a global that is no yes or no")
            << Entries{{"global", "maybe"}} << false << defaults << "global";
        // Ctrl+Alt+P is the default of screenshot. Once recognise takes it, screenshot comes later
        // in the order and is left with no key, though the file never mentions it; the problem
        // names screenshot, not recognise.
        QTest::newRow("the later of two on one key goes without")
            << Entries{{"recognise", "Ctrl+Alt+P"}} << false
            << QStringList{"Ctrl+Alt+P", "", "Ctrl+Alt+V", "Ctrl+Alt+R"} << "screenshot";
    }

    void read() {
        QFETCH(Entries, entries);
        QFETCH(bool, global);
        QFETCH(QStringList, keys);
        QFETCH(QString, wrong);
        QString problem;
        // Settings come back even when there is a problem, so the keys are compared in every row.
        // The message is only searched for the entry's name, which leaves its wording free.
        const KeySettings settings = key_settings_from(entries, &problem);
        QCOMPARE(settings.global, global);
        QStringList got;
        for (const KeyAction action : kKeyActions)
            got << key_text(settings.key(action));
        QCOMPARE(got, keys);
        if (wrong.isEmpty())
            QCOMPARE(problem, QString());
        else
            QVERIFY2(problem.contains(wrong), qPrintable(problem));
    }
};

QTEST_MAIN(KeySettingsTest)
#include "test_key_settings.moc"
