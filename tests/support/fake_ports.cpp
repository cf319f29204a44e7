/*
 * Plays the outside world for an App under test: the fakes record what they are asked and answer
 * from public fields that the test sets. TestApp hands them to an App, and the free functions
 * supply mouse input, a recognisable picture and a pane that holds one. A test can change the
 * fields between steps, since they are read at each call.
 */
#include "support/fake_ports.h"

#include "app/pane.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

namespace kestrune::test {

QImage RecordingClipboard::picture() const {
    return QGuiApplication::clipboard()->image();
}

bool RecordingClipboard::set_text(const QString& text, QString* error) {
    if (refuse_text) {
        *error = QStringLiteral("测试拒收文字");
        return false;
    }
    QGuiApplication::clipboard()->setText(text);
    return true;
}

bool RecordingClipboard::set_picture(const QImage& picture, QString* error) {
    if (refuse_pictures) {
        *error = QStringLiteral("测试拒收图片");
        return false;
    }
    // Only the list receives the picture; picture() reads the real clipboard and does not return
    // it.
    pictures.push_back(picture);
    // Like the real clipboard, a picture replaces whatever text was there.
    QGuiApplication::clipboard()->clear();
    return true;
}

std::optional<QRect> FakeScreen::monitor_under_pointer() const {
    for (const QRect& monitor : monitors()) {
        // QRect::contains() counts the edges in, so a monitor 1366 wide at 0 covers x from 0 to
        // 1365. The primary monitor is tried first and wins any overlap.
        if (monitor.contains(pointer_at))
            return monitor;
    }
    return std::nullopt;
}

QRect FakeScreen::monitor_of(const QWidget* window) const {
    for (const QRect& monitor : monitors()) {
        if (monitor.contains(window->frameGeometry().center()))
            return monitor;
    }
    // A window whose centre lies on no monitor counts as on the primary one; front() is valid
    // because monitors() always begins with it.
    return monitors().front();
}

QList<QRect> FakeScreen::monitors() const {
    QList<QRect> out{QRect(QPoint(0, 0), screen_size)};
    for (const auto& [rect, shown] : others)
        out << rect;
    return out;
}

QImage FakeScreen::grab(QWidget*, const QRect& monitor, QString* error) {
    // Counted and recorded before the outcome is known, so failed grabs show up as well.
    ++grabs;
    grabbed.push_back(monitor);
    QImage shown = picture;
    // A rectangle that equals none of the others keeps the primary picture, even if it is not the
    // primary monitor's.
    for (const auto& [rect, other] : others) {
        if (rect == monitor)
            shown = other;
    }
    if (shown.isNull()) {
        *error = QStringLiteral("测试中没有屏幕");
    }
    return shown;
}

HttpResponse ScriptedWeb::fetch(const HttpRequest& request) {
    // Recorded before answering, so the `answer` callback finds its own request at the end of the
    // list.
    requests.push_back(request);
    if (!answer) {
        HttpResponse none;
        none.error = QStringLiteral("测试中没有网络");
        return none;
    }
    return answer(request);
}

namespace {
void send_mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held,
                      Qt::NoModifier);
    // sendEvent() delivers at once, so the widget's handlers have finished when this returns.
    QApplication::sendEvent(w, &event);
}
}  // namespace

void drag(QWidget* widget, QPoint from, QPoint to) {
    // Press and release name the button that changed, moves name none; the held set includes the
    // left button until the release. A drag from (0,0) to (100,60) also passes (50,30).
    send_mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send_mouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send_mouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send_mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void make_picture_pane(App& app, const QImage& picture) {
    app.global_img = picture;
    // The picture is registered under the name that the image format uses below; the document
    // finds it by that name.
    app.text_bottom->document()->addResource(QTextDocument::ImageResource, QUrl("test:shot"),
                                             picture);
    QTextImageFormat format;
    format.setName(QStringLiteral("test:shot"));
    QTextCursor cursor(app.text_bottom->document());
    cursor.insertImage(format);
}

QImage pattern_image(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        // Rows are fetched one by one because QImage pads them to four bytes: five RGB pixels take
        // 15 bytes but occupy 16.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            line[3 * x + 0] = static_cast<uchar>(x * 7 + y);
            // The casts keep values modulo 256, so red and blue repeat 256 columns on; x >> 8
            // tells those apart. Pixel (0,0) is 0,0,0 and (256,0) is 0,1,0.
            line[3 * x + 1] = static_cast<uchar>(y * 5 + (x >> 8));
            line[3 * x + 2] = static_cast<uchar>((x ^ y) * 3);
        }
    }
    return image;
}

namespace {
QString make_temp_dir() {
    QTemporaryDir dir;
    // The QTemporaryDir dies on return and would take the directory with it; ~TestApp() removes it
    // instead.
    dir.setAutoRemove(false);
    return dir.path();
}
}  // namespace

DeploySettings service_settings() {
    DeploySettings settings = DeploySettings::compiled_defaults();
    settings.ocr_engine = OcrEngine::Baidu;
    return settings;
}

TestApp::TestApp(DeploySettings settings) : working_dir(make_temp_dir()) {
    // Built in the body, when the fakes and working_dir already exist.
    app = std::make_unique<App>(settings, Ports{messages, clipboard, screen, web, files, browser},
                                working_dir);
}

TestApp::~TestApp() {
    // The App goes first, while the fakes and its directory are still there.
    app.reset();
    QDir(working_dir).removeRecursively();
}

}  // namespace kestrune::test
