#pragma once

// What may stand in a settings file's place in a shared folder: reading it must neither wait
// for a writer nor run out of memory.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace kestrune::test {

inline void settings_file_kinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to an endless device") << "zero";
    QTest::newRow("sound but over 1 MiB") << "large";
}

enum class Placed { Yes, NotHere, Failed };

// Puts a file of `kind` at `path`; a large one is `sound` followed by a 1 MiB comment line.
inline Placed place_settings_file(const QString& kind, const QString& path,
                                  const QByteArray& sound) {
    if (kind == QLatin1String("large")) {
        QFile file(path);
        const QByteArray bytes = sound + "#" + QByteArray(1024 * 1024, 'x') + "\n";
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
                   ? Placed::Yes
                   : Placed::Failed;
    }
#ifdef Q_OS_WIN
    return Placed::NotHere;
#else
    if (kind == QLatin1String("fifo")) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? Placed::Yes
                                                                        : Placed::Failed;
    }
    return QFile::link(QStringLiteral("/dev/zero"), path) ? Placed::Yes : Placed::Failed;
#endif
}

}  // namespace kestrune::test

// In a test function: places the file or ends the test (skipped where the kind cannot exist).
#define PLACE_SETTINGS_FILE(kind, path, sound)                                       \
    do {                                                                             \
        const auto placed = kestrune::test::place_settings_file(kind, path, sound);  \
        if (placed == kestrune::test::Placed::NotHere) {                             \
            QSKIP("no FIFOs or endless devices here");                               \
        }                                                                            \
        QVERIFY2(placed == kestrune::test::Placed::Yes, "could not place the file"); \
    } while (false)
