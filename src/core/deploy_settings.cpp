/*
 * Builds the deployment settings in layers and derives the engine choice and service addresses
 * from them. The compiled-in values come first, and the [deploy] section of a file then overrides
 * them key by key. A file is taken whole or not at all: any failure returns the untouched `base`,
 * even after some keys have been applied to the working copy.
 */
#include "core/deploy_settings.h"

#include "core/deploy_defaults.h"
#include "core/ini_file.h"
#include "core/text_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kestrune {

// The initialisers are positional and must follow the order of the struct's members. An engine
// word that is not recognised becomes Auto, and the final empty string is `ocr_models_dir`.
DeploySettings DeploySettings::compiled_defaults() {
    namespace d = deploy_defaults;
    return DeploySettings{
        QString::fromUtf8(d::api_host),
        QString::fromUtf8(d::manifest_url),
        QString::fromUtf8(d::download_url),
        QString::fromUtf8(d::tutorial_url),
        CredentialPair{QString::fromUtf8(d::ocr_client_id), QString::fromUtf8(d::ocr_secret)},
        CredentialPair{QString::fromUtf8(d::translate_api_key),
                       QString::fromUtf8(d::translate_secret_key)},
        QString::fromUtf8(d::ca_file),
        ocr_engine_from_text(QString::fromUtf8(d::ocr_engine)).value_or(OcrEngine::Auto),
        QString::fromUtf8(d::local_ocr_languages),
        QString::fromUtf8(d::tessdata_dir),
        QString(),
    };
}

// The match is exact, so "Local" or an empty text gives nothing; each caller decides what that
// means.
std::optional<OcrEngine> ocr_engine_from_text(const QString& text) {
    if (text == QLatin1String("auto")) {
        return OcrEngine::Auto;
    }
    if (text == QLatin1String("baidu")) {
        return OcrEngine::Baidu;
    }
    if (text == QLatin1String("local")) {
        return OcrEngine::Local;
    }
    return std::nullopt;
}

QString ocr_engine_text(OcrEngine engine) {
    switch (engine) {
        case OcrEngine::Local:
            return QStringLiteral("local");
        case OcrEngine::Baidu:
            return QStringLiteral("baidu");
        case OcrEngine::Auto:
            break;
    }
    return QStringLiteral("auto");
}

bool use_local_ocr(const DeploySettings& settings, bool keys_from_file) {
    switch (settings.ocr_engine) {
        case OcrEngine::Baidu:
            return false;
        case OcrEngine::Local:
            return true;
        case OcrEngine::Auto:
            break;
    }
    // Both halves are needed: with no key file, a default API key and an empty secret, Auto still
    // picks the local engine.
    const bool default_pair =
        !settings.ocr_default.api_key.isEmpty() && !settings.ocr_default.secret_key.isEmpty();
    return !keys_from_file && !default_pair;
}

QUrl DeploySettings::api_url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Set as an authority rather than a host, so that a value such as "host:8443" keeps its port.
    url.setAuthority(api_host, QUrl::StrictMode);
    url.setPath(path);
    return url;
}

QUrl DeploySettings::token_url(const CredentialPair& keys) const {
    QUrl url = api_url(QStringLiteral("/oauth/2.0/token"));
    // Encoding each value keeps it inside its own parameter: "a&b=c" becomes "a%26b%3Dc". The
    // names and separators are added around the encoded text, so they stay as syntax.
    url.setQuery(QStringLiteral("grant_type=client_credentials&client_id=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(keys.api_key)) +
                     QStringLiteral("&client_secret=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(keys.secret_key)),
                 QUrl::StrictMode);
    return url;
}

DeploySettings load_deploy_settings(const QString& ini_path) {
    return load_deploy_settings(ini_path, DeploySettings::compiled_defaults());
}

QString system_deploy_file() {
    return QString::fromUtf8(deploy_defaults::system_deploy_file);
}

namespace {

// Whoever deploys annotates values the way the README shows them. No value needs ; or #
// after white space (addresses, hosts, paths, language names), so there, or at the start of
// a line, they begin a comment. The credential file keeps its stricter reader: a secret may
// hold anything.
QString without_comments(const QString& value) {
    QStringList lines = value.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            if ((line[i] == QLatin1Char(';') || line[i] == QLatin1Char('#')) &&
                (i == 0 || line[i - 1].isSpace())) {
                line.truncate(i);
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

}  // namespace

DeploySettings load_deploy_settings(const QString& ini_path, const DeploySettings& base) {
    DeploySettings settings = base;
    if (!QFileInfo::exists(ini_path)) {
        return settings;
    }
    // Returns `base`, not `settings`, which discards any overrides already taken from the file.
    const auto unusable = [&](const QString& why) {
        diag(QStringLiteral("%1 无法使用（%2），已忽略。")
                 .arg(QDir::toNativeSeparators(ini_path), why));
        return base;
    };
    QString why;
    const std::optional<QByteArray> bytes = read_settings_file(ini_path, &why);
    if (!bytes) {
        return unusable(why);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The result must be taken as a QString before hasError() is asked, because the decoding
    // happens in that conversion.
    const QString text = utf8.decode(*bytes);
    if (utf8.hasError()) {
        return unusable(QStringLiteral("不是 UTF-8 文本"));
    }
    const IniParse parsed = parse_ini(text);
    if (!parsed.document) {
        return unusable(parsed.error);
    }
    const IniSection* section = parsed.document->section(QStringLiteral("deploy"));
    if (!section) {
        return unusable(QStringLiteral("缺少 [deploy] 节"));
    }
    // An absent key keeps the value from `base`. A key that is present but holds only a comment
    // sets an empty value: "; none" replaces the default with "".
    const auto take = [&](const char* key, QString* target) {
        if (auto v = section->value(QString::fromLatin1(key))) {
            *target = without_comments(*v);
        }
    };
    take("api_host", &settings.api_host);
    take("manifest_url", &settings.manifest_url);
    take("download_url", &settings.download_url);
    take("tutorial_url", &settings.tutorial_url);
    take("ocr_client_id", &settings.ocr_default.api_key);
    take("ocr_secret", &settings.ocr_default.secret_key);
    take("translate_api_key", &settings.translate_default.api_key);
    take("translate_secret_key", &settings.translate_default.secret_key);
    take("ca_file", &settings.ca_file);
    take("local_ocr_languages", &settings.local_ocr_languages);
    take("tessdata_dir", &settings.tessdata_dir);
    take("ocr_models_dir", &settings.ocr_models_dir);
    // A wrong engine word rejects the whole file, including the addresses and keys taken above. An
    // empty value counts as wrong too.
    if (auto v = section->value(QStringLiteral("ocr_engine"))) {
        const std::optional<OcrEngine> engine = ocr_engine_from_text(without_comments(*v));
        if (!engine) {
            return unusable(QStringLiteral("ocr_engine 只能是 auto、baidu 或 local"));
        }
        settings.ocr_engine = *engine;
    }
    // Relative paths are resolved against the folder of the ini file, not the working directory:
    // "certs/ca.pem" in /etc/app/deploy.ini becomes /etc/app/certs/ca.pem. Empty paths are skipped
    // because empty has its own meaning, and joining would turn it into the folder itself.
    for (QString* path : {&settings.ca_file, &settings.tessdata_dir, &settings.ocr_models_dir}) {
        if (!path->isEmpty() && QFileInfo(*path).isRelative()) {
            *path = QFileInfo(ini_path).dir().filePath(*path);
        }
    }
    return settings;
}

}  // namespace kestrune
