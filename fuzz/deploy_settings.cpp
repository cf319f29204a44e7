// deploy.ini beside the executable: the compiled-in defaults overridden key by key by its
// [deploy] section, or left alone when the file cannot be used.

#include "fuzz_support.h"

#include "core/deploy_settings.h"
#include "core/ini_file.h"

#include <QFile>
#include <QUrlQuery>

using kestrune::CredentialPair;
using kestrune::DeploySettings;

namespace {

void check_same(const DeploySettings& got, const DeploySettings& want) {
    FUZZ_CHECK(got.api_host == want.api_host);
    FUZZ_CHECK(got.manifest_url == want.manifest_url);
    FUZZ_CHECK(got.download_url == want.download_url);
    FUZZ_CHECK(got.tutorial_url == want.tutorial_url);
    FUZZ_CHECK(got.ocr_default == want.ocr_default);
    FUZZ_CHECK(got.translate_default == want.translate_default);
    FUZZ_CHECK(got.ca_file == want.ca_file);
    FUZZ_CHECK(got.ocr_engine == want.ocr_engine);
    FUZZ_CHECK(got.local_ocr_languages == want.local_ocr_languages);
    FUZZ_CHECK(got.tessdata_dir == want.tessdata_dir);
}

// A base unlike the compiled-in defaults in every field, so that a field taken from the wrong
// one shows.
DeploySettings other_base() {
    DeploySettings base;
    base.api_host = QStringLiteral("base.example:8443");
    base.manifest_url = QStringLiteral("https://base.example/manifest.json");
    base.download_url = QStringLiteral("https://base.example/download");
    base.tutorial_url = QStringLiteral("https://base.example/tutorial");
    base.ocr_default = {QStringLiteral("base-ocr-key"), QStringLiteral("base-ocr-secret")};
    base.translate_default = {QStringLiteral("base-tr-key"), QStringLiteral("base-tr-secret")};
    base.ca_file = QStringLiteral("/base/ca.pem");
    base.ocr_engine = kestrune::OcrEngine::Baidu;
    base.local_ocr_languages = QStringLiteral("eng");
    base.tessdata_dir = QStringLiteral("/base/tessdata");
    return base;
}

// The settings the file should give over `base`, worked out from the documented rules.
DeploySettings expected_settings(const QByteArray& bytes, const QString& path,
                                 const DeploySettings& base) {
    DeploySettings want = base;
    const auto text = kestrune_fuzz::decode_utf8_strict(kestrune_fuzz::without_utf8_bom(bytes));
    if (!text) {
        return base;
    }
    const kestrune::IniParse parsed = kestrune::parse_ini(*text);
    const kestrune::IniSection* section =
        parsed.document ? parsed.document->section(QStringLiteral("deploy")) : nullptr;
    if (!section) {
        return base;
    }
    // A ; or # at the start of a line of the value or after white space begins a comment
    // that runs to the end of that line.
    const auto without_comments = [](const QString& value) {
        QStringList kept;
        for (const QString& line : value.split(QLatin1Char('\n'))) {
            qsizetype cut = line.size();
            for (const QChar mark : {QLatin1Char(';'), QLatin1Char('#')}) {
                for (qsizetype at = line.indexOf(mark); at >= 0 && at < cut;
                     at = line.indexOf(mark, at + 1)) {
                    if (at == 0 || line.at(at - 1).isSpace()) {
                        cut = at;
                    }
                }
            }
            kept << line.left(cut);
        }
        return kept.join(QLatin1Char('\n')).trimmed();
    };
    const auto take = [&](const char* key, QString* target) {
        if (auto v = section->value(QString::fromLatin1(key))) {
            *target = without_comments(*v);
        }
    };
    take("api_host", &want.api_host);
    take("manifest_url", &want.manifest_url);
    take("download_url", &want.download_url);
    take("tutorial_url", &want.tutorial_url);
    take("ocr_client_id", &want.ocr_default.api_key);
    take("ocr_secret", &want.ocr_default.secret_key);
    take("translate_api_key", &want.translate_default.api_key);
    take("translate_secret_key", &want.translate_default.secret_key);
    take("ca_file", &want.ca_file);
    take("local_ocr_languages", &want.local_ocr_languages);
    take("tessdata_dir", &want.tessdata_dir);
    if (auto engine = section->value(QStringLiteral("ocr_engine"))) {
        engine = without_comments(*engine);
        if (*engine == QStringLiteral("auto")) {
            want.ocr_engine = kestrune::OcrEngine::Auto;
        } else if (*engine == QStringLiteral("baidu")) {
            want.ocr_engine = kestrune::OcrEngine::Baidu;
        } else if (*engine == QStringLiteral("local")) {
            want.ocr_engine = kestrune::OcrEngine::Local;
        } else {
            return base;  // a file with an unknown engine is not used at all
        }
    }
    // Relative paths lie beside deploy.ini, not in the working folder.
    for (QString* file : {&want.ca_file, &want.tessdata_dir}) {
        if (!file->isEmpty() && QFileInfo(*file).isRelative()) {
            *file = QFileInfo(path).dir().filePath(*file);
        }
    }
    return want;
}

// No key value can add or change a parameter of the token address.
void check_token_url(const DeploySettings& settings, const CredentialPair& keys) {
    const QUrl url = settings.token_url(keys);
    if (!url.isValid()) {
        return;  // a host that is no host: the request fails, it cannot go elsewhere
    }
    FUZZ_CHECK(url.scheme() == QStringLiteral("https"));
    FUZZ_CHECK(url.path() == QStringLiteral("/oauth/2.0/token"));
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    FUZZ_CHECK(items.size() == 3);
    FUZZ_CHECK(query.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded) ==
               QStringLiteral("client_credentials"));
    FUZZ_CHECK(query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded) ==
               keys.api_key);
    FUZZ_CHECK(query.queryItemValue(QStringLiteral("client_secret"), QUrl::FullyDecoded) ==
               keys.secret_key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QString path =
        kestrune_fuzz::scratch_dir() + QLatin1Char('/') + QLatin1String(kestrune::kDeployFileName);
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const DeploySettings got = kestrune::load_deploy_settings(path);
    check_same(got, expected_settings(bytes, path, DeploySettings::compiled_defaults()));
    check_token_url(got, got.ocr_default);
    check_token_url(got, got.translate_default);

    static const DeploySettings base = other_base();
    check_same(kestrune::load_deploy_settings(path, base), expected_settings(bytes, path, base));
    return 0;
}
