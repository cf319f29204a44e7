#pragma once

#include <QByteArray>

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace kestrune {

struct IniSection {
    QString name;
    // Entry names in lower case, in the order of the file.
    std::vector<std::pair<QString, QString>> entries;

    std::optional<QString> value(const QString& key) const;
};

struct IniDocument {
    std::vector<IniSection> sections;

    const IniSection* section(const QString& name) const;
};

struct IniParse {
    std::optional<IniDocument> document;  // empty when the text is not valid INI
    QString error;                        // what is wrong, for the user (Chinese)
};

// Settings files are small; anything larger is not one of ours.
inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// The bytes of a settings file: a regular file, or a link to one, of at most
// kMaxSettingsFileBytes. A FIFO, a device or a folder in its place, or a larger file, gives
// nothing and `why` says what is wrong (Chinese).
std::optional<QByteArray> read_settings_file(const QString& path, QString* why);

// Reads INI text by the rules of the credential file: section names matched exactly, entry
// names case-insensitive, "=" or ":" as delimiter, "#" and ";" comment lines, continuation
// lines indented deeper than their entry (joined with line feeds, trailing white space of
// the joined value removed). A repeated section or entry, an entry before any section or a
// line that is none of these makes the whole text invalid.
IniParse parse_ini(QStringView text);

// The text of a document in the written form: each section's header line, each entry as
// "name = value" on a line of its own, and one empty line after the section.
QString write_ini(const IniDocument& doc);

}  // namespace kestrune
