/*
 * Carries out the application's ports with Qt and the platform layer: message boxes, browser,
 * clipboard, screen capture and file dialogs. A capture goes through grab, which waits for a
 * window to vanish and finds the monitor's screen, and then through the virtual take of the
 * subclass that system_screen chose. The three message calls share make_message_box and block
 * until the user answers. The file dialogs share two remembered folders, read by start_folder
 * before a dialog opens and written by remember once it has returned a path.
 */
#include "app/system_ports.h"

#include "platform/clipboard_picture.h"
#include "platform/screen_dpi.h"
#ifndef _WIN32
#include "platform/portal_screenshot.h"

#include <QDBusConnection>
#endif
#include "platform/packed_dib.h"

#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kestrune {

namespace {

// A text written in lines (the help) keeps them: the box wraps its label's text to the
// label's width, at spaces and beside any Chinese character, and a line pushed right by its
// blanks lost its end to a line of its own. So the label is made as wide as the widest line
// (within the screen); the text itself stays as written, for a screen reader and a copy.
void keep_lines_whole(QMessageBox& box, const QString& text) {
    // Text without line breaks has no layout to keep, so the box wraps it at its usual width.
    if (!text.contains(QLatin1Char('\n'))) {
        return;
    }
    // Qt's own object name for the text label, not a public interface: if the lookup finds
    // nothing, the box just keeps its normal wrapping.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) {
        return;
    }
    // The style can change the label's font when the box is polished, so this comes before
    // measuring; widths taken earlier could belong to another font.
    box.ensurePolished();
    const QFontMetrics fm(label->font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, fm.horizontalAdvance(line));
    }
    // A character's width to spare: the label lays its text out with a little slack.
    widest += fm.horizontalAdvance(QLatin1Char('M')) + 2 * label->margin();
    if (const QScreen* screen = box.screen()) {
        // On a screen 1920 wide the limit is 1440; a line longer than that wraps after all.
        widest = std::min(widest, screen->availableGeometry().width() * 3 / 4);
    }
    label->setMinimumWidth(widest);
}

}  // namespace

// Only "question" gets a Cancel button, and it shows the warning icon, as does any kind other than
// "information". The returned pointer owns the box even when it has a parent; deleting it detaches
// it from that parent.
std::unique_ptr<QMessageBox> make_message_box(const QString& kind, QWidget* parent,
                                              const QString& title, const QString& text) {
    const bool question = kind == QLatin1String("question");
    const QMessageBox::Icon icon =
        kind == QLatin1String("information") ? QMessageBox::Information : QMessageBox::Warning;
    auto box = std::make_unique<QMessageBox>(
        icon, title, text, question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
        parent);
    box->setDefaultButton(QMessageBox::Ok);
    keep_lines_whole(*box, text);
    return box;
}

void BoxMessages::information(QWidget* parent, const QString& title, const QString& text) {
    // The temporary pointer lives to the end of this statement, so the box outlasts the nested
    // event loop of exec and is destroyed right after it.
    make_message_box(QStringLiteral("information"), parent, title, text)->exec();
}

void BoxMessages::warning(QWidget* parent, const QString& title, const QString& text) {
    make_message_box(QStringLiteral("warning"), parent, title, text)->exec();
}

// Closing the box or pressing Esc counts as Cancel, so only a chosen OK gives true.
bool BoxMessages::ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) {
    return make_message_box(QStringLiteral("question"), parent, title, text)->exec() ==
           QMessageBox::Ok;
}

bool DesktopBrowser::open_url(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

quintptr SystemClipboard::owner_handle() const {
    // Once the owner window is destroyed the QPointer reads as null, and the handle becomes 0
    // instead of dangling. Calling winId makes Qt create the native window if there is none yet.
    return m_owner ? quintptr(m_owner->winId()) : 0;
}

QImage SystemClipboard::picture() const {
    return QGuiApplication::clipboard()->image();
}

bool SystemClipboard::set_text(const QString& text, QString* error) {
    return platform::put_clipboard_text(text, owner_handle(), error);
}

bool SystemClipboard::set_picture(const QImage& picture, QString* error) {
    // Handed over in two forms, as packed DIB bytes and as the image itself.
    return platform::put_clipboard_picture(packed_dib(picture), picture, owner_handle(), error);
}

QSize SystemScreen::size() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return QSize(0, 0);
    }
    // In device pixels, unlike the monitor rectangles below, which stay in Qt's logical units:
    // 1536 x 864 at a ratio of 1.25 gives 1920 x 1080.
    return screen->geometry().size() * screen->devicePixelRatio();
}

double SystemScreen::dpi() const {
    return platform::screen_dpi();
}

std::optional<QRect> SystemScreen::monitor_under_pointer() const {
    // Wayland does not tell a program where the pointer is outside its own windows, so no answer
    // is given rather than a possibly outdated one.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return std::nullopt;
    if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen->geometry();
    return std::nullopt;
}

QRect SystemScreen::monitor_of(const QWidget* window) const {
    // The screen Qt places the window on: on Wayland the compositor's word for it, where the
    // window's own position is not known.
    if (window != nullptr && window->screen() != nullptr)
        return window->screen()->geometry();
    // Reached with a null window too. With no screen at all the result is an empty rectangle.
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

// The primary monitor comes first, the others follow in Qt's order; it is skipped in the loop so
// that it is not listed twice.
QList<QRect> SystemScreen::monitors() const {
    QList<QRect> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        out << primary->geometry();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            out << screen->geometry();
    }
    return out;
}

namespace {

#ifndef _WIN32
// The portal may ask the user first (GNOME does, once): time enough to answer, not forever.
constexpr int kPortalTimeoutMs = 10000;
#endif

// Keeps expose and paint events flowing for at least `ms` milliseconds. User input stays queued
// meanwhile, so a click or key cannot start another action in the middle of a capture. The short
// sleep stops the loop from using a whole core when no events are waiting.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(5);
    }
}

}  // namespace

QImage SystemScreen::grab(QWidget* gone, const QRect& monitor, QString* error) {
    // Wait until the minimised window no longer shows, then give the windows it covered a
    // moment to repaint (and a minimise animation time to end).
    QElapsedTimer timer;
    timer.start();
    // The limit of one second ends the wait where the window system never reports the window as
    // hidden. A null `gone` skips this loop, but not the pause after it.
    while (gone && gone->windowHandle() && gone->windowHandle()->isExposed() &&
           timer.elapsed() < 1000) {
        spin(10);
    }
    spin(200);

    // Compared in logical units, as monitors() reports them. If no screen matches, for instance
    // because the monitor was unplugged since, the primary one is taken.
    QScreen* screen = QGuiApplication::primaryScreen();
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->geometry() == monitor)
            screen = candidate;
    }
    if (!screen) {
        *error = QStringLiteral("找不到屏幕");
        return QImage();
    }
    return take(*screen, error);
}

QImage GrabbedScreen::take(QScreen& screen, QString* error) {
    const QPixmap pixmap = screen.grabWindow(0);
    if (pixmap.isNull()) {
        *error = QStringLiteral("系统不允许读取屏幕内容");
        return QImage();
    }
    // Three bytes a pixel and no alpha, the same format that the portal variant returns.
    return pixmap.toImage().convertToFormat(QImage::Format_RGB888);
}

#ifndef _WIN32
// The portal delivers the desktop as one picture, whose pixels need not match Qt's logical units.
// So screen_part gets the picture's size along with both logical rectangles to find this screen's
// share. On failure `error` is left as portal_screenshot set it.
QImage PortalScreen::take(QScreen& screen, QString* error) {
    const QImage desktop =
        platform::portal_screenshot(QDBusConnection::sessionBus(), kPortalTimeoutMs, error);
    if (desktop.isNull())
        return QImage();
    const QRect part =
        platform::screen_part(desktop.size(), screen.virtualGeometry(), screen.geometry());
    return desktop.copy(part).convertToFormat(QImage::Format_RGB888);
}
#endif

std::unique_ptr<SystemScreen> system_screen() {
#ifndef _WIN32
    if (platform::wayland_session())
        return std::make_unique<PortalScreen>();
#endif
    return std::make_unique<GrabbedScreen>();
}

namespace {

// Turns "Image Files" with "*.jpg;*.png" into "Image Files (*.jpg *.png)", the form Qt's dialogs
// expect. The patterns are copied first because replace changes its string in place.
QStringList qt_filters(const QList<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) {
        out << QStringLiteral("%1 (%2)").arg(f.label, QString(f.patterns).replace(';', ' '));
    }
    return out;
}

}  // namespace

SystemFileDialogs::SystemFileDialogs()
    : SystemFileDialogs(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                        QDir::homePath()) {}

SystemFileDialogs::SystemFileDialogs(const QString& pictures, const QString& documents,
                                     const QString& home)
    : m_pictures(pictures), m_documents(documents), m_home(home) {}

QString SystemFileDialogs::start_folder(Kind kind) const {
    const auto exists = [](const QString& folder) {
        return !folder.isEmpty() && QFileInfo(folder).isDir();
    };
    const QString& last = kind == Kind::Import ? m_last_import : m_last_export;
    // Tested again at each call, since the folder may have been deleted or its drive removed since
    // the last dialog.
    if (exists(last)) {
        return last;
    }
    const QString& preferred = kind == Kind::Import ? m_pictures : m_documents;
    return exists(preferred) ? preferred : m_home;
}

// From /data/pics/a.png it keeps /data/pics. The folder is stored as an absolute path, so a later
// change of working directory does not shift it.
void SystemFileDialogs::remember(Kind kind, const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    (kind == Kind::Import ? m_last_import : m_last_export) = QFileInfo(path).absolutePath();
}

QStringList SystemFileDialogs::open_files(QWidget* parent, const QList<FileFilter>& filters) {
    const QStringList paths =
        QFileDialog::getOpenFileNames(parent, QString(), start_folder(Kind::Import),
                                      qt_filters(filters).join(QStringLiteral(";;")));
    // A cancelled dialog gives an empty list, for which value(0) is an empty string that remember
    // ignores. The files picked in one dialog share a folder, so the first is enough.
    remember(Kind::Import, paths.value(0));
    return paths;
}

QString SystemFileDialogs::save_file(QWidget* parent, const QList<FileFilter>& filters,
                                     const QString& default_extension) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(start_folder(Kind::Export));
    dialog.setNameFilters(qt_filters(filters));
    // Drops the first character, ".txt" becoming "txt", so callers must pass the extension with
    // its dot.
    dialog.setDefaultSuffix(QString(default_extension).remove(0, 1));
    // Cancelling leaves the remembered export folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    const QString path = dialog.selectedFiles().constFirst();
    remember(Kind::Export, path);
    return path;
}

}  // namespace kestrune
