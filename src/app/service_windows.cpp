/*
 * Answers the commands that open side windows: key configuration, update check, help text and the
 * sponsor picture. Configuration first reads the stored keys from the working folder and opens its
 * dialog only when that reading reports no problem. The update check fetches the manifest through
 * the web port, compares versions, and on OK passes control to the browser port. Its results, like
 * the help text, go out through the message port, while the dialog and the picture window are
 * built directly.
 */
#include "app/app.h"

#include "app/config_dialog.h"
#include "app/ports.h"
#include "core/credential_store.h"
#include "core/credentials.h"
#include "core/embedded_images.h"
#include "core/text_util.h"
#include "core/version.h"
#include "core/web_client.h"
#include "services/manifest.h"

#include <QDir>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace kestrune {

namespace {

constexpr int kUpdateTimeoutMs = 10000;
const QString kUpdateTitle = QStringLiteral("更新提示");

}  // namespace

void App::config() {
    const StoredKeys stored =
        read_stored_keys(QDir(m_working_dir).filePath(QString::fromLatin1(kCredentialFileName)));
    // No dialog opens over a file with a problem: the user gets the reason and must correct or
    // delete the file first.
    if (!stored.problem.isEmpty()) {
        m_ports.messages.warning(
            root, QStringLiteral("配置文件有误"),
            stored.problem + QStringLiteral("请先修正或删除该文件，再打开配置。"));
        return;
    }
    // A key that is not stored reaches the dialog as an empty string, so a first start without
    // keys opens it too.
    auto* dialog = new ConfigDialog(*this, stored.client_id.value_or(QString()),
                                    stored.secret.value_or(QString()));
    dialog->show();
}

void App::vt_update() {
    HttpRequest request;
    request.url = QUrl(m_settings.manifest_url);
    request.timeout_ms = kUpdateTimeoutMs;
    const HttpResponse response = m_ports.web.fetch(request);
    if (!response.arrived) {
        m_ports.messages.warning(
            root, kUpdateTitle,
            QStringLiteral("无法检查更新：连不上更新服务器（%1）。").arg(response.error));
        return;
    }
    // Both values go in with one arg call: in a chained second call, an address containing "%2F"
    // would have its "%2" replaced as well, giving "200F" for status 200. The status is only
    // logged; the manifest's body decides what follows.
    diag(QStringLiteral("get网页[%1]结果代码： %2")
             .arg(m_settings.manifest_url, QString::number(response.status)));
    const ManifestRead manifest = read_manifest(response.body);
    if (!manifest.json.isEmpty()) {
        diag(manifest.json);
    }
    if (!manifest.version) {
        m_ports.messages.warning(root, kUpdateTitle,
                                 QStringLiteral("无法检查更新：") + manifest.problem);
        return;
    }
    const QString mine = QString::fromLatin1(kVersionText);
    // Strictly lower, so an equal or newer local version falls through to the last box. The
    // comparison uses the values; the texts are only shown.
    if (version < manifest.version->value) {
        diag(QStringLiteral("updata"));
        const bool ok = m_ports.messages.ask_ok_cancel(
            root, kUpdateTitle,
            QStringLiteral("KestruneOCR识别工具\n"
                           "您的版本为%1,最新新版本为%2，您的软件需要更新。\n"
                           "下载地址：KestruneOCR 官方下载页 %3\n"
                           "点击确定打开下载页面。")
                .arg(mine, manifest.version->text, m_settings.download_url));
        diag(ok ? QStringLiteral("True") : QStringLiteral("False"));
        if (ok) {
            openweb();
        }
        return;
    }
    m_ports.messages.warning(root, kUpdateTitle,
                             QStringLiteral("KestruneOCR识别工具\n"
                                            "您的版本为%1，最新新版本为%2，您的软件是最新版本。")
                                 .arg(mine, manifest.version->text));
}

void App::openweb() {
    m_ports.browser.open_url(QUrl(m_settings.download_url));
}

QString help_text() {
    // Sixteen spaces set the two code-reading lines under the OCR entry they belong to.
    const QString indent(16, QLatin1Char(' '));
    const QStringList lines{
        QStringLiteral("【导入】：导入图片文件并调用百度ocr进行文字识别（需联网）。"),
        QStringLiteral("【OCR】：鼠标划定屏幕区域调用百度ocr进行文字识别（需联网）。"),
        indent + QStringLiteral("对划定区域是二维码的识别为二维码的内容（不需联网）。"),
        indent + QStringLiteral("对划定区域是条形码的识别为条形码的内容（不需联网）。"),
        QStringLiteral("【截屏】：鼠标划定区域截屏，图像显示在文本框中。"),
        QStringLiteral("【整理】：对OCR识别的文字进行整理。"),
        QStringLiteral("【翻译】：调用百度翻译进行文字翻译（需联网）。"),
        QStringLiteral("【清空】：清空文本框。"),
        QStringLiteral("【复制】：复制文本框内容。"),
        QStringLiteral("【导出】：文本框内是图片导出为图片文件，是文本导出为TXT文件。"),
        QStringLiteral("【配置】：配置百度API（识字和翻译是同一个API）。"),
        QString(),
        QString(50, QLatin1Char(' ')) + QStringLiteral("© KestruneOCR识别工具 版权所有"),
    };
    return lines.join(QLatin1Char('\n'));
}

void App::Help() {
    m_ports.messages.information(root, QStringLiteral("帮助"), help_text());
}

void App::think() {
    // Qt::Window makes this a window of its own although root is its parent; closing it deletes it
    // together with its layout and label.
    auto* window = new QWidget(root, Qt::Window);
    window->setObjectName(QStringLiteral("sponsor_window"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("赞赏作者"));
    QPixmap icon;
    icon.loadFromData(velk_ico32_bytes("vadivoze_ico"), "ICO");
    window->setWindowIcon(QIcon(icon));
    window->setFixedSize(400, 400);
    window->move(600, 300);
    auto* layout = new QGridLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label_img = new QLabel(window);
    label_img->setObjectName(QStringLiteral("label_img"));
    QPixmap img_thinkpic;
    img_thinkpic.loadFromData(velk_ico32_bytes("thinkpic_jpg"), "JPEG");
    label_img->setPixmap(img_thinkpic);
    label_img->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_img, 0, 0);
    window->show();
}

}  // namespace kestrune
