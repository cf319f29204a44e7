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

#include <QBuffer>
#include <QLabel>
#include <QTextCursor>

#include <atomic>
#include <functional>
#include <memory>

namespace kestrune {

namespace {

// A recognition on the machine gives up after this long; a whole screen of small text takes
// a few seconds, an enlarged photo could take minutes.
constexpr int kLocalOcrDeadlineMs = 30000;
const QString kStoppedNote = QStringLiteral("已取消识别，文本框未改动。");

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
    // The overlay goes first, whoever reads: the main window then shows the progress and
    // takes Esc or the cancel button, and a box about the engine stands over the window
    // rather than under an overlay that covers the screen.
    screen_back();
    if (recognise_picture(picture)) {
        copytext(text_bottom);
    }
}

void App::repeat_last_region() {
    if (f1)
        return;  // the overlay's own selection comes first
    if (!m_last_region) {
        show_status_note(QStringLiteral("还没有可以重复识别的区域。"));
        return;
    }
    // The monitor it was taken on, wherever the pointer is now.
    QRect monitor;
    for (const QRect& candidate : m_ports.screen.monitors()) {
        if (candidate.contains(m_last_region->center()))
            monitor = candidate;
    }
    if (monitor.isNull()) {
        show_status_note(QStringLiteral("上次识别的区域已不在屏幕上。"));
        return;
    }
    root_width_500();
    const QImage screen = screen_without_window(monitor);
    if (screen.isNull())
        return;
    const QRect region = m_last_region->translated(-monitor.topLeft()) & screen.rect();
    if (region.isEmpty()) {
        restore_window();
        show_status_note(QStringLiteral("上次识别的区域已不在屏幕上。"));
        return;
    }
    // As the selection was read: the subtitle, slide or dialogue that stands there now.
    read_selection(screen.copy(region), [this] { restore_window(); });
}

bool App::recognise_picture(const QImage& picture, QByteArray encoded) {
    bool fell_back = false;
    if (!local_engine()) {
        const OcrServiceReading reading =
            read_by_service(encoded.isEmpty() ? png_of(picture) : encoded);
        if (reading.outcome == ServiceOutcome::Cancelled)
            return false;
        // Only the default choice falls back: whoever chose the service wants its answer.
        if (reading.outcome == ServiceOutcome::Done || engine_choice() != OcrEngine::Auto) {
            put_service_text(reading.text);
            return true;
        }
        fell_back = true;
    }
    bool read = false;
    if (!picture.isNull()) {
        read = local_ocr(picture);
    } else {
        QString why;
        const QImage decoded = decoded_picture(encoded, &why);
        if (decoded.isNull()) {
            // A file that is no picture is no picture without text: the user is told so.
            m_ports.messages.warning(root, QStringLiteral("导入"),
                                     QStringLiteral("无法读取这个图片文件（%1）。").arg(why));
        } else {
            read = local_ocr(decoded);
        }
    }
    // A stopped or timed-out reading keeps its own note, which is still showing.
    if (fell_back && (read || !m_status_note_timer.isActive()))
        show_status_note(kServiceUnreachableNote);
    return read;
}

void App::baidu_ocr(const QByteArray& image) {
    const OcrServiceReading reading = read_by_service(image);
    if (reading.outcome != ServiceOutcome::Cancelled)
        put_service_text(reading.text);
}

OcrServiceReading App::read_by_service(const QByteArray& image) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    OcrServiceReading reading;
    wait_cancellably(
        [&] {
            reading = recognise_image(m_ports.web, m_settings, CredentialPair{client_id, secret},
                                      image, cancel);
        },
        [cancel] { cancel->store(true); },
        [] { return QStringLiteral("正在等待百度文字识别服务…（Esc 取消）"); });
    if (reading.outcome == ServiceOutcome::Cancelled)
        show_status_note(kStoppedNote);
    return reading;
}

void App::put_service_text(const QString& text) {
    replace_main_text(text);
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
    DeploySettings chosen = m_settings;
    chosen.ocr_engine = m_engine_choice;
    return use_local_ocr(chosen, m_keys_from_file);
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
    LocalOcrResult result;
    wait_cancellably(
        [&] { result = ocr_worker().run(picture, control); },
        [&control] { control->cancelled = true; },
        [&control] {
            return QStringLiteral("正在识别… %1%（Esc 取消）").arg(control->progress.load());
        });
    switch (result.stopped) {
        case OcrStop::Cancelled:
            show_status_note(kStoppedNote);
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
