/*
 * Loads the API key pairs, starting from a result that already holds the defaults. Each failure
 * returns that result with a problem text added, and the file's pair replaces the defaults only
 * once both of its entries have been found.
 */
#include "core/credentials.h"

#include "platform/system_text.h"

#include "core/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kestrune {

bool decode_system_text(const QByteArray& bytes, QString* text) {
    return platform::decode_system_text(bytes, text);
}

LoadedCredentials load_credentials(const QString& path, const CredentialPair& ocr_default,
                                   const CredentialPair& translate_default) {
    LoadedCredentials out{ocr_default, translate_default, QString(), false,
                          QString(),   QString(),         {}};
    if (!QFileInfo::exists(path)) {
        return out;
    }
    // Returns `out` as filled so far, so whatever was read before the failure is kept.
    const auto fallback = [&](const QString& why) {
        out.problem = QStringLiteral("配置文件 %1 %2，本次使用默认的 API 密钥。")
                          .arg(QString::fromLatin1(kCredentialFileName), why);
        return out;
    };
    QString why;
    const std::optional<QByteArray> bytes = read_settings_file(path, &why);
    if (!bytes) {
        return fallback(why);
    }
    QString text;
    if (!decode_system_text(*bytes, &text)) {
        return fallback(QStringLiteral("含有无法识别的字符"));
    }
    const IniParse parsed = parse_ini(text);
    if (!parsed.document) {
        return fallback(QStringLiteral("格式有误（%1）").arg(parsed.error));
    }
    // Read ahead of [ocr] on purpose of order: the local engine's settings and [keys] still reach
    // the caller when the key pair is missing.
    if (const IniSection* local = parsed.document->section(QStringLiteral("ocr_local"))) {
        out.local_language = local->value(QStringLiteral("language")).value_or(QString());
        out.local_engine = local->value(QStringLiteral("engine")).value_or(QString());
    }
    if (const IniSection* keys = parsed.document->section(QStringLiteral("keys")))
        out.keys = keys->entries;
    const IniSection* ocr = parsed.document->section(QStringLiteral("ocr"));
    if (!ocr) {
        return fallback(QStringLiteral("缺少 [ocr] 节"));
    }
    const auto client_id = ocr->value(QStringLiteral("client_id"));
    const auto secret = ocr->value(QStringLiteral("secret"));
    // Tests presence, not content. When both entries are missing, the message names client_id.
    if (!client_id || !secret) {
        return fallback(
            QStringLiteral("缺少 %1 条目")
                .arg(client_id ? QStringLiteral("secret") : QStringLiteral("client_id")));
    }
    // One stored pair serves both services, so `translate_default` is dropped as well.
    out.ocr = CredentialPair{*client_id, *secret};
    out.translate = out.ocr;
    out.from_file = true;
    return out;
}

}  // namespace kestrune
