/*
 * Reads small settings files with a size limit, parses ini text into sections of name and value
 * pairs, and writes such a document back as text. The parser goes line by line, collecting the
 * pieces of each value in a list beside the document, and joins them once all lines are read. An
 * error ends parsing with a line number and no document, so callers never get a partial one.
 */
#include "core/ini_file.h"

#include <QFile>
#include <QFileInfo>

#include <QStringList>

namespace kestrune {

std::optional<QByteArray> read_settings_file(const QString& path, QString* why) {
    const QFileInfo info(path);
    // Checked before opening: opening a FIFO for reading waits for a writer.
    if (!info.isFile()) {
        *why = QStringLiteral("不是普通文件");
        return std::nullopt;
    }
    const QString too_large = QStringLiteral("超过 %1 字节").arg(kMaxSettingsFileBytes);
    if (info.size() > kMaxSettingsFileBytes) {
        *why = too_large;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("无法读取（%1）").arg(file.errorString());
        return std::nullopt;
    }
    // Bounded even if the file grows or was swapped after the check above.
    QByteArray bytes = file.read(kMaxSettingsFileBytes + 1);
    // One byte more than the limit was asked for, so a file of exactly the limit passes and a
    // longer one is noticed without reading all of it.
    if (bytes.size() > kMaxSettingsFileBytes) {
        *why = too_large;
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> IniSection::value(const QString& key) const {
    // The parser stores entry names in lower case, so lowering the wanted key makes the lookup
    // case-insensitive.
    const QString wanted = key.toLower();
    for (const auto& [name, value] : entries) {
        if (name == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

// Section names, unlike entry names, are compared as written. The pointer refers into the
// document, so adding sections may invalidate it.
const IniSection* IniDocument::section(const QString& name) const {
    for (const auto& s : sections) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

namespace {

bool is_blank(QChar c) {
    return c.isSpace();
}

QString strip(QStringView s) {
    return s.trimmed().toString();
}

QString strip_trailing(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && is_blank(s[end - 1])) {
        --end;
    }
    return s.left(end);
}

}  // namespace

IniParse parse_ini(QStringView text) {
    IniDocument doc;
    IniSection* current = nullptr;
    // Parts of the value of the entry being read; continuation lines add to it.
    QStringList* value_parts = nullptr;
    // Kept in step with doc.sections and their entries, so the same two indexes find an entry and
    // its pieces at the end.
    std::vector<std::vector<QStringList>> parts;  // per section, per entry
    qsizetype entry_indent = 0;

    const auto fail = [](int line_no, const QString& why) {
        return IniParse{std::nullopt,
                        QStringLiteral("第 %1 行：%2").arg(QString::number(line_no), why)};
    };

    const QList<QStringView> lines = text.split(QLatin1Char('\n'));
    int line_no = 0;
    for (QStringView raw : lines) {
        ++line_no;
        // Splitting on the line feed leaves the carriage return of a Windows line ending behind.
        if (raw.endsWith(QLatin1Char('\r'))) {
            raw.chop(1);
        }
        const QString stripped = strip(raw);
        const bool comment =
            stripped.startsWith(QLatin1Char('#')) || stripped.startsWith(QLatin1Char(';'));
        if (stripped.isEmpty() || comment) {
            // An empty line inside a value is kept (and dropped again if it ends up
            // trailing); comment lines add nothing.
            if (!comment && value_parts) {
                value_parts->append(QString());
            }
            continue;
        }
        qsizetype indent = 0;
        while (indent < raw.size() && is_blank(raw[indent])) {
            ++indent;
        }
        // Indentation is compared with that of the entry's own line. After "key = a", an indented
        // "b = c" is more of the value, giving "a" and "b = c" on two lines; this test must
        // therefore come before those for headers and entries.
        if (value_parts && indent > entry_indent) {
            value_parts->append(stripped);
            continue;
        }
        if (stripped.startsWith(QLatin1Char('['))) {
            // The last bracket closes the name, so "[a]b]" names the section "a]b". An empty "[]"
            // is no header and falls through to the entry rules.
            const qsizetype close = stripped.lastIndexOf(QLatin1Char(']'));
            if (close > 1) {
                const QString name = stripped.mid(1, close - 1);
                if (doc.section(name)) {
                    return fail(line_no, QStringLiteral("节 [%1] 重复出现").arg(name));
                }
                doc.sections.push_back(IniSection{name, {}});
                parts.emplace_back();
                // Taken again after each addition, since growing the list may move its elements.
                current = &doc.sections.back();
                // Ends the previous value, so an indented line right after a header is read as an
                // entry and not as a continuation.
                value_parts = nullptr;
                continue;
            }
        }
        const qsizetype eq = stripped.indexOf(QLatin1Char('='));
        const qsizetype colon = stripped.indexOf(QLatin1Char(':'));
        qsizetype delim = eq;
        // Whichever delimiter comes first splits the line: "host = a:1" gives "a:1", and "mode:
        // x=y" gives "x=y".
        if (delim < 0 || (colon >= 0 && colon < delim)) {
            delim = colon;
        }
        if (delim < 0) {
            return fail(line_no, QStringLiteral("无法识别的内容"));
        }
        if (!current) {
            return fail(line_no, QStringLiteral("条目不在任何节中"));
        }
        const QString name = strip(QStringView(stripped).left(delim)).toLower();
        if (name.isEmpty()) {
            return fail(line_no, QStringLiteral("条目缺少名称"));
        }
        // The name is already in lower case, so "Key" and "key" in one section count as
        // duplicates.
        if (current->value(name)) {
            return fail(line_no, QStringLiteral("条目 %1 重复出现").arg(name));
        }
        // The value stays empty until the final loop; its first piece goes into the parallel list.
        current->entries.emplace_back(name, QString());
        parts.back().push_back(QStringList{strip(QStringView(stripped).mid(delim + 1))});
        value_parts = &parts.back().back();
        entry_indent = indent;
    }

    for (std::size_t s = 0; s < doc.sections.size(); ++s) {
        for (std::size_t e = 0; e < doc.sections[s].entries.size(); ++e) {
            // Blank lines between pieces survive the join, while those at the end of the value are
            // stripped.
            doc.sections[s].entries[e].second = strip_trailing(parts[s][e].join(QLatin1Char('\n')));
        }
    }
    return IniParse{std::move(doc), QString()};
}

// Names start at the margin and further value lines after a tab, which parse_ini sees as deeper
// indentation: a value of "a" and "b" on two lines reads back the same.
QString write_ini(const IniDocument& doc) {
    QString out;
    for (const IniSection& section : doc.sections) {
        out += QLatin1Char('[') + section.name + QStringLiteral("]\n");
        for (const auto& [name, value] : section.entries) {
            // Later lines of a value go indented, so that they read back as its continuation.
            out += name + QStringLiteral(" = ") +
                   QString(value).replace(QLatin1Char('\n'), QStringLiteral("\n\t")) +
                   QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

}  // namespace kestrune
