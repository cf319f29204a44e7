#pragma once

#include "app/credentials.h"

#include <QString>
#include <QUrl>

namespace kestrune {

// Values fixed when the program is built or installed, never typed by the user.
struct DeploySettings {
    QString api_host;  // host[:port]; always reached over HTTPS
    QString manifest_url;
    QString download_url;
    QString tutorial_url;
    CredentialPair ocr_default;
    CredentialPair translate_default;
    QString ca_file;  // extra trusted CA certificates (PEM), or empty

    static DeploySettings compiled_defaults();

    // https://api_host/path
    QUrl api_url(const QString& path) const;
};

inline constexpr auto kDeployFileName = "deploy.ini";

// The compiled-in defaults, overridden key by key by section [deploy] of `ini_path` when
// that file exists. A file that cannot be used is reported in one diagnostic line and the
// compiled-in defaults serve.
DeploySettings load_deploy_settings(const QString& ini_path);

}  // namespace kestrune
