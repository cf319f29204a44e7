// deploy.ini beside the executable: the compiled-in defaults overridden key by key by its
// [deploy] section, or left alone when the file cannot be used.

#include "fuzz_support.h"

#include "app/deploy_settings.h"
#include "app/ini_file.h"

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
}

// The settings the file should give, worked out from the documented rules.
DeploySettings expected_settings(const QByteArray& bytes, const QString& path) {
    DeploySettings want = DeploySettings::compiled_defaults();
    const auto text = kestrune_fuzz::decode_utf8_strict(kestrune_fuzz::without_utf8_bom(bytes));
    if (!text) {
        return want;
    }
    const kestrune::IniParse parsed = kestrune::parse_ini(*text);
    const kestrune::IniSection* section =
        parsed.document ? parsed.document->section(QStringLiteral("deploy")) : nullptr;
    if (!section) {
        return want;
    }
    const auto take = [&](const char* key, QString* target) {
        if (auto v = section->value(QString::fromLatin1(key))) {
            *target = *v;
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
    // A relative certificate file lies beside deploy.ini, not in the working folder.
    if (!want.ca_file.isEmpty() && QFileInfo(want.ca_file).isRelative()) {
        want.ca_file = QFileInfo(path).dir().filePath(want.ca_file);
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
    check_same(got, expected_settings(bytes, path));
    check_token_url(got, got.ocr_default);
    check_token_url(got, got.translate_default);
    return 0;
}
