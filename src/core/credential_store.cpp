/*
 * Reads the key settings file for display and rewrites it when the user saves new keys. Both
 * directions go through read_existing(), so a file that cannot be shown cannot be overwritten
 * either. Saving edits the parsed document in memory and calls the writer once, as the last step,
 * so every earlier return leaves the file as it was.
 */
#include "core/credential_store.h"

#include "core/credentials.h"
#include "core/ini_file.h"
#include "core/text_files.h"
#include "platform/system_text.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kestrune {

namespace {

// When `doc` is empty, `problem` holds the reason as a sentence fragment, which
// file_problem_text() completes with the file name.
struct ReadFile {
    std::optional<IniDocument> doc;
    QString problem;
};

ReadFile read_existing(const QString& path) {
    QString why;
    const std::optional<QByteArray> bytes = read_settings_file(path, &why);
    if (!bytes) {
        return {std::nullopt, why};
    }
    QString text;
    if (!decode_system_text(*bytes, &text)) {
        return {std::nullopt, QStringLiteral("含有无法识别的字符")};
    }
    IniParse parsed = parse_ini(text);
    if (!parsed.document) {
        return {std::nullopt, QStringLiteral("格式有误（%1）").arg(parsed.error)};
    }
    // Callers rely on this check: read_stored_keys() uses the [ocr] section without testing the
    // pointer.
    if (!parsed.document->section(QStringLiteral("ocr"))) {
        return {std::nullopt, QStringLiteral("缺少 [ocr] 节")};
    }
    return {std::move(parsed.document), QString()};
}

QString file_problem_text(const QString& why) {
    return QStringLiteral("配置文件 %1 %2。").arg(QString::fromLatin1(kCredentialFileName), why);
}

// Replaces the value in place, so the entry keeps its position, or appends a new entry at the end.
// Names are compared exactly, case included.
void set_entry(IniSection& section, const QString& name, const QString& value) {
    for (auto& entry : section.entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    section.entries.emplace_back(name, value);
}

}  // namespace

StoredKeys read_stored_keys(const QString& path) {
    // A missing file is no problem to report: every field stays blank and `problem` stays empty.
    if (!QFileInfo::exists(path)) {
        return {};
    }
    const ReadFile read = read_existing(path);
    if (!read.doc) {
        return {std::nullopt, std::nullopt, std::nullopt, file_problem_text(read.problem)};
    }
    const IniSection* ocr = read.doc->section(QStringLiteral("ocr"));
    const IniSection* local = read.doc->section(QStringLiteral("ocr_local"));
    return {ocr->value(QStringLiteral("client_id")), ocr->value(QStringLiteral("secret")),
            local ? local->value(QStringLiteral("language")) : std::nullopt, QString()};
}

QString stored_value(const QString& typed) {
    // The same white space as the reader's trim.
    return typed.trimmed();
}

QString value_problem(const QString& value) {
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        return QStringLiteral("不能含有换行");
    }
    // The encoding is only a trial here and its bytes are dropped; store_keys() encodes the whole
    // document later.
    if (QByteArray encoded; !platform::encode_system_text(value, &encoded)) {
        return QStringLiteral("含有本机默认编码无法保存的字符");
    }
    return QString();
}

SaveOutcome store_keys(const QString& path, const QString& typed_client_id,
                       const QString& typed_secret, const FileWriter& write,
                       const std::vector<SettingEntry>& also) {
    const QString client_id = stored_value(typed_client_id);
    const QString secret = stored_value(typed_secret);
    // The checks run on the trimmed values, so a line break pasted at the end does no harm: "ab\n"
    // is stored as "ab", while "a\nb" is refused.
    for (const auto& [label, value] : {std::pair{QStringLiteral("API key"), client_id},
                                       std::pair{QStringLiteral("Secret key"), secret}}) {
        const QString why = value_problem(value);
        if (!why.isEmpty()) {
            return {false, QStringLiteral("%1 %2，未保存。").arg(label, why)};
        }
    }

    const bool exists = QFileInfo::exists(path);
    IniDocument doc;
    if (exists) {
        ReadFile read = read_existing(path);
        if (!read.doc) {
            return {false, file_problem_text(read.problem) +
                               QStringLiteral("为免丢失其中的内容，未保存。")};
        }
        doc = std::move(*read.doc);
    } else {
        doc.sections.push_back(IniSection{QStringLiteral("ocr"), {}});
    }
    for (IniSection& section : doc.sections) {
        if (section.name == QLatin1String("ocr")) {
            set_entry(section, QStringLiteral("client_id"), client_id);
            set_entry(section, QStringLiteral("secret"), secret);
        }
    }

    // These values are checked but not trimmed. A refusal here also drops the new key pair, which
    // so far exists only in `doc`.
    for (const SettingEntry& entry : also) {
        if (const QString why = value_problem(entry.value); !why.isEmpty())
            return {false, QStringLiteral("%1 %2，未保存。").arg(entry.name, why)};
        auto section = std::find_if(doc.sections.begin(), doc.sections.end(),
                                    [&](const IniSection& s) { return s.name == entry.section; });
        if (section == doc.sections.end()) {
            doc.sections.push_back(IniSection{entry.section, {}});
            // push_back may move the sections in memory and invalidate iterators, so the new one
            // is fetched again.
            section = doc.sections.end() - 1;
        }
        set_entry(*section, entry.name, entry.value);
    }

    QByteArray bytes;
    // The earlier checks covered single values only; section names, entry names and the entries
    // kept from the old file are first encoded here.
    if (!platform::encode_system_text(platform::native_line_breaks(write_ini(doc)), &bytes)) {
        return {false, QStringLiteral("配置文件中有本机默认编码无法保存的字符，未保存。")};
    }
    QString error;
    if (!write(path, bytes, &error)) {
        return {false, QStringLiteral("无法写入配置文件：%1").arg(error)};
    }
    return {true, QString()};
}

}  // namespace kestrune
