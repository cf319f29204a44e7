#include "support/fake_ports.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace kestrune::test {

void RecordingClipboard::set_text(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

bool RecordingClipboard::set_picture(const QImage& picture, QString* error) {
    if (refuse_pictures) {
        *error = QStringLiteral("refused by the test");
        return false;
    }
    pictures.push_back(picture);
    // Like the real clipboard, a picture replaces whatever text was there.
    QGuiApplication::clipboard()->clear();
    return true;
}

QImage FakeScreen::grab(QWidget*, QString* error) {
    ++grabs;
    if (picture.isNull()) {
        *error = QStringLiteral("no screen in this test");
    }
    return picture;
}

HttpResponse ScriptedWeb::fetch(const HttpRequest& request) {
    requests.push_back(request);
    if (!answer) {
        HttpResponse none;
        none.error = QStringLiteral("no network in this test");
        return none;
    }
    return answer(request);
}

QImage pattern_image(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            line[3 * x + 0] = static_cast<uchar>(x * 7 + y);
            line[3 * x + 1] = static_cast<uchar>(y * 5 + (x >> 8));
            line[3 * x + 2] = static_cast<uchar>((x ^ y) * 3);
        }
    }
    return image;
}

namespace {
QString make_temp_dir() {
    QTemporaryDir dir;
    dir.setAutoRemove(false);
    return dir.path();
}
}  // namespace

TestApp::TestApp(DeploySettings settings) : working_dir(make_temp_dir()) {
    app = std::make_unique<App>(settings, Ports{messages, clipboard, screen, web, files, browser},
                                working_dir);
}

TestApp::~TestApp() {
    app.reset();
    QDir(working_dir).removeRecursively();
}

}  // namespace kestrune::test
