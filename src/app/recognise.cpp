#include "app/app.h"

#include "app/pane.h"
#include "app/ports.h"
#include "capture/selection_overlay.h"
#include "core/code_decoders.h"
#include "core/text_util.h"
#include "ocr/local_engine.h"
#include "ocr/picture.h"
#include "ocr/worker.h"
#include "services/ocr_client.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <functional>

namespace kestrune {

namespace {

// A recognition on the machine gives up after this long; a whole screen of small text takes
// a few seconds, an enlarged photo could take minutes.
constexpr int kLocalOcrDeadlineMs = 30000;
// Progress and the cancel button show only for a recognition that takes longer than this.
constexpr int kProgressAfterMs = 1000;
constexpr int kProgressIntervalMs = 100;

// While the engine reads, the windows keep being painted but take no input, as during a web
// call; Esc and the cancel button are let through, and stop the recognition, and so does
// closing the main window.
class RecognitionGate final : public QObject {
  public:
    RecognitionGate(OcrControl& control, QWidget* root, QWidget* cancel_button)
        : m_control(control), m_root(root), m_cancel(cancel_button) {
        qApp->installEventFilter(this);
    }
    ~RecognitionGate() override { qApp->removeEventFilter(this); }
    RecognitionGate(const RecognitionGate&) = delete;
    RecognitionGate& operator=(const RecognitionGate&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    m_control.cancelled = true;
                }
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                return watched != m_cancel;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease:
            case QEvent::InputMethod:
                return true;
            case QEvent::Close:
                if (watched == m_root) {
                    m_control.cancelled = true;
                }
                return false;
            default:
                return false;
        }
    }

  private:
    OcrControl& m_control;
    QWidget* m_root;
    QWidget* m_cancel;
};

QByteArray png_of(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

}  // namespace

void App::screenGrab() {
    // While the user drags, the engine loads on its own thread, so the first selection of a
    // session is read about as soon as the next ones.
    if (local_engine())
        ocr_worker().prepare();
    open_overlay(&App::StopMove);
}

OcrWorker& App::ocr_worker() {
    if (!m_ocr_worker) {
        m_ocr_worker = std::make_unique<OcrWorker>(
            [languages = m_settings.local_ocr_languages, dir = m_settings.tessdata_dir,
             models = m_settings.ocr_models_dir, writing = m_local_language] {
                return make_local_engine(languages, dir, models, writing);
            });
    }
    return *m_ocr_worker;
}

void App::replace_main_text(const QString& text) {
    text_bottom->empty();
    QTextCursor cursor(text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, text);
}

void App::StopMove(QPoint release) {
    QRect region;
    const QImage picture = accepted_capture(release, &region);
    if (picture.isNull()) {
        return;
    }
    m_last_region = region;
    read_selection(picture, [this] { finish_capture(); });
}

void App::read_selection(const QImage& picture, const std::function<void()>& screen_back) {
    QString text = scan_qrcode(picture);
    if (text.isEmpty()) {
        text = scan_barcode(picture);
    }
    if (!text.isEmpty()) {
        replace_main_text(text);
        screen_back();
        return;
    }
    if (local_engine()) {
        // The overlay goes first: the main window then shows the progress and takes Esc or
        // the cancel button, and a box about the engine stands over the window rather than
        // under an overlay that covers the screen.
        screen_back();
        if (recognise_picture(picture)) {
            copytext(text_bottom);
        }
        return;
    }
    // The service's answer is awaited with the overlay still on the screen.
    recognise_picture(picture);
    copytext(text_bottom);
    screen_back();
}

void App::repeat_last_region() {
    if (f1)
        return;  // the overlay's own selection comes first
    if (!m_last_region) {
        show_status_note(QStringLiteral("还没有可以重复识别的区域。"));
        return;
    }
    root_width_500();
    QString error;
    const QImage screen = screen_without_window(&error);
    if (screen.isNull()) {
        restore_window();
        m_ports.messages.warning(root, QStringLiteral("截图失败"),
                                 QStringLiteral("无法读取屏幕内容：%1").arg(error));
        return;
    }
    const QRect region = *m_last_region & screen.rect();
    if (region.isEmpty()) {
        restore_window();
        show_status_note(QStringLiteral("上次识别的区域已不在屏幕上。"));
        return;
    }
    // As the selection was read: the subtitle, slide or dialogue that stands there now.
    read_selection(screen.copy(region), [this] { restore_window(); });
}

bool App::recognise_picture(const QImage& picture, QByteArray encoded) {
    if (local_engine()) {
        if (!picture.isNull())
            return local_ocr(picture);
        QString why;
        const QImage decoded = decoded_picture(encoded, &why);
        if (decoded.isNull()) {
            // A file that is no picture is no picture without text: the user is told so.
            m_ports.messages.warning(root, QStringLiteral("导入"),
                                     QStringLiteral("无法读取这个图片文件（%1）。").arg(why));
            return false;
        }
        return local_ocr(decoded);
    }
    baidu_ocr(encoded.isEmpty() ? png_of(picture) : encoded);
    return true;
}

void App::baidu_ocr(const QByteArray& image) {
    text_bottom->empty();
    const QString text =
        recognise_image(m_ports.web, m_settings, CredentialPair{client_id, secret}, image);
    QTextCursor cursor(text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, text);
    say_who_read(Reader::Service);
}

void App::say_who_read(Reader reader, const QString& which) {
    QString tip = reader == Reader::Local
                      ? QStringLiteral("最近一次文字识别由本机识别引擎完成")
                      : QStringLiteral("最近一次文字识别由百度文字识别服务完成");
    if (!which.isEmpty())
        tip += QStringLiteral("（%1）").arg(which);
    label_end->setToolTip(tip);
}

void App::set_local_language(LocalLanguage writing) {
    if (writing == m_local_language)
        return;
    m_local_language = writing;
    // The next reading makes the engine anew with it (the models load again, a fraction of a
    // second).
    m_ocr_worker.reset();
}

bool App::local_engine() const {
    return use_local_ocr(m_settings, m_keys_from_file);
}

bool App::local_ocr(const QImage& picture) {
    const std::optional<LocalOcrResult> result = run_local_ocr(picture);
    if (!result)
        return false;
    text_bottom->empty();
    if (!result->text) {
        // Nothing was read: the clipboard keeps what the user put there.
        m_ports.messages.warning(root, QStringLiteral("本机文字识别"), result->error);
        return false;
    }
    QTextCursor cursor(text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    insert_pane_text(cursor, *result->text);
    say_who_read(Reader::Local, result->reader);
    if (!result->notice.isEmpty())
        m_ports.messages.information(root, QStringLiteral("本机文字识别"), result->notice);
    return true;
}

std::optional<LocalOcrResult> App::run_local_ocr(const QImage& picture) {
    auto control = std::make_shared<OcrControl>();
    control->deadline_ms = kLocalOcrDeadlineMs;
    const QMetaObject::Connection cancel =
        connect(ocr_cancel, &QPushButton::clicked, this, [control] { control->cancelled = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer progress;
    progress.setInterval(kProgressIntervalMs);
    connect(&progress, &QTimer::timeout, this, [this, &elapsed, control] {
        if (elapsed.elapsed() < kProgressAfterMs) {
            return;
        }
        m_status_note_timer.stop();
        set_status_text(label_end2,
                        QStringLiteral("正在识别… %1%（Esc 取消）").arg(control->progress.load()));
        ocr_cancel->show();
    });
    progress.start();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    LocalOcrResult result;
    {
        RecognitionGate gate(*control, root, ocr_cancel);
        result = ocr_worker().run(picture, control);
    }
    QGuiApplication::restoreOverrideCursor();
    progress.stop();
    disconnect(cancel);
    ocr_cancel->hide();
    restore_status_row();

    switch (result.stopped) {
        case OcrStop::Cancelled:
            show_status_note(QStringLiteral("已取消识别，文本框未改动。"));
            return std::nullopt;
        case OcrStop::TimedOut:
            show_status_note(QStringLiteral("识别超过 %1 秒，已停止；请选择较小的区域。")
                                 .arg(kLocalOcrDeadlineMs / 1000));
            return std::nullopt;
        case OcrStop::None:
            break;
    }
    return result;
}

}  // namespace kestrune
