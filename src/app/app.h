#pragma once

#include "core/credentials.h"
#include "core/deploy_settings.h"
#include "core/key_settings.h"
#include "ocr/engine.h"
#include "ocr/scripts.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QShortcut;
class QToolButton;
class QWidget;

namespace kestrune {

class OcrWorker;
namespace platform {
class HotKeys;
}

class BrowserPort;
class ClipboardPort;
class FileDialogPort;
class MessagePort;
class Pane;
class ScreenPort;
class SelectionOverlay;
class ToolTip;
class WebPort;
struct HttpResponse;
struct OcrServiceReading;

struct Ports {
    MessagePort& messages;
    ClipboardPort& clipboard;
    ScreenPort& screen;
    WebPort& web;
    FileDialogPort& files;
    BrowserPort& browser;
};

// The text of the help message.
QString help_text();

// Shows `text` on a status label: centred when it fits, otherwise cut at the end with an
// ellipsis, the whole text then in the label's tooltip.
void set_status_text(QLabel* label, const QString& text);

// The program: the values fixed at start-up, the main window and everything in it, and the
// state of a selection. Start-up builds one; operations reach everything through it.
class App : public QObject {
    Q_OBJECT
  public:
    App(const DeploySettings& settings, Ports ports, const QString& working_dir);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The start-up sequence up to the event loop; leaves the main window shown.
    void start();

    // Values fixed at start-up.
    double version = 1.0;
    QString upmes;
    QString client_id;
    QString secret;
    QString API_KEY;
    QString SECRET_KEY;
    double dpi_scale = 1.0;
    double points_to_pixels = 96.0 / 72.0;

    // The main window and what it holds.
    QWidget* root = nullptr;
    QWidget* rows = nullptr;  // the grid of the three rows; the window cuts it off
    QWidget* Fram_bitmap = nullptr;
    QWidget* Fram_text = nullptr;
    QWidget* Fram_txt = nullptr;
    Pane* text_bottom = nullptr;
    Pane* text_bottom2 = nullptr;
    QScrollBar* scrollbarlX = nullptr;
    QLabel* label_end = nullptr;
    QLabel* label_end2 = nullptr;
    // Shown in the status row while the local engine reads for longer than a moment.
    QPushButton* ocr_cancel = nullptr;
    QMenu* rightmenubar = nullptr;
    std::vector<QToolButton*> buttons;  // in the order of the toolbar table
    std::vector<ToolTip*> tooltips;     // one per button, in the same order
    QToolButton* button(const QString& name) const;

    // Selection state and the current screenshot.
    QPointer<SelectionOverlay> f1;
    QImage global_img;
    QImage img;

    // Layout and count.
    void root_width_950();
    void root_width_500();
    void clear_text();
    void update_word_count();

    // Capture and recognition.
    void screenGrab();
    void StopMove(QPoint release);
    void baidu_ocr(const QByteArray& image);
    void screenGrab2();
    void StopMove2(QPoint release);
    void closeDialog();

    // Text tools.
    void edit();
    void baidu_translate();
    void openfile();
    // The writing the local engine reads Chinese characters in ([ocr_local] language).
    LocalLanguage local_language() const { return m_local_language; }
    void set_local_language(LocalLanguage writing);
    // The engine this user chose ([ocr_local] engine, over deploy.ini's ocr_engine).
    OcrEngine engine_choice() const { return m_engine_choice; }
    void set_engine_choice(OcrEngine engine) { m_engine_choice = engine; }

  private:
    // Runs `work` while the windows are painted but take no input except Esc and the cancel
    // button, which call `stop`, as closing the main window does; after a second the status
    // row shows `progress()` and the button.
    void wait_cancellably(const std::function<void()>& work, const std::function<void()>& stop,
                          const std::function<QString()>& progress);
    // The OCR service's reading of an encoded picture, which Esc and the cancel button stop
    // (the status row then says so).
    OcrServiceReading read_by_service(const QByteArray& image);
    void put_service_text(const QString& text);
    // Puts the update notice of the probe's answer into the window title.
    void take_probe_answer(const HttpResponse& response);

  public:
    // Files dropped onto the main window, imported as the import imports them, whatever the
    // letter case of their extensions.
    void import_dropped(const QStringList& paths);
    // Reads the picture on the clipboard as recognise mode reads a selection (Ctrl+Alt+V).
    void read_clipboard_picture();
    // Reads the rectangle of the last recognise-mode selection again, from the screen as it is
    // now, without the overlay (Ctrl+Alt+R).
    void repeat_last_region();
    void save_file();
    void save_file2();

    // The keys: what each does, and the keys in use ([keys], read at start).
    void act(KeyAction action);
    const KeySettings& key_settings() const { return m_keys; }
    // Binds the keys at once, in the program's windows and, when `keys.global`, from anywhere.
    // One entry per action (in the order of kKeyActions): empty, or why that key does not act
    // from anywhere (Chinese; the first also for a desktop that offers no such keys).
    QStringList set_key_settings(const KeySettings& keys);
    // Why this desktop takes no keys from anywhere, once they were asked for; else empty.
    const QString& hot_keys_unavailable() const { return m_hot_keys_unavailable; }

    // Windows opened from the toolbar.
    void config();
    void vt_update();
    void openweb();
    void Help();
    void think();

    // Clipboard and editing menu.
    void copytext(Pane* source);
    void cut(Pane* editor);
    void copy(Pane* editor);
    void paste(Pane* editor);
    void rightKey(QPoint global_pos, Pane* editor);

    QFont point_font(const QString& family, double points) const;
    const DeploySettings& settings() const { return m_settings; }
    Ports& ports() { return m_ports; }
    const QString& working_dir() const { return m_working_dir; }

  signals:
    void mainWindowClosed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void show_wide_buttons(bool shown);
    void run_update_probe();
    void load_credentials_from_file();
    void build_window();
    void build_toolbar();
    void build_panes();
    void build_status_row();
    void bind_keys();
    bool open_overlay(void (App::*release)(QPoint));
    // The picture under the band of a release that passes the 10-pixel rule; a null image
    // (and the band deleted) for one that does not.
    QImage accepted_capture(QPoint release, QRect* region = nullptr);
    // The whole screen with the main window (and its tips) taken off it. When the grab fails:
    // null, the window back and the user told why. restore_window() brings the window back
    // with the focus.
    QImage screen_without_window(const QRect& monitor);
    // The monitor the overlay opens on.
    QRect monitor_for_overlay() const;
    void restore_window();
    // A selection read as recognise mode reads it: a code first, then text, which goes to the
    // clipboard too; `screen_back` is called when the screen may show the window again.
    void read_selection(const QImage& picture, const std::function<void()>& screen_back);
    void finish_capture();
    void replace_main_text(const QString& text);
    // The one place that chooses the engine (see use_local_ocr): the picture is read on the
    // machine, or its encoded bytes (PNG of the picture when none are given) go to the
    // service, and to the machine after all when auto finds the service out of reach. False
    // when the pane was left as it was (a stopped recognition).
    bool recognise_picture(const QImage& picture, QByteArray encoded = {});
    bool local_engine() const;
    // The character count's tooltip names the reader of the last recognition.
    enum class Reader { Local, Service };
    void say_who_read(Reader reader, const QString& which = {});
    // The worker that reads on the machine, made on first use.
    OcrWorker& ocr_worker();
    bool local_ocr(const QImage& picture);
    // The local reading of a picture with its progress and cancel button; nothing when it
    // was stopped (the status bar says so).
    std::optional<LocalOcrResult> run_local_ocr(const QImage& picture);
    // One file, or several one after another each below its name.
    void import_files(const QStringList& paths, Qt::CaseSensitivity match);
    void import_file(const QString& path, Qt::CaseSensitivity match);
    // The text of an imported picture for an import of several files: what was read, or why
    // nothing was; nothing when the reading was stopped.
    std::optional<QString> picture_file_text(const QByteArray& bytes);
    // A note in place of the attribution, for a few seconds.
    void show_status_note(const QString& note);
    void restore_status_row();
    bool screenshot_transfer();
    void save_text(Pane* pane);

    DeploySettings m_settings;
    Ports m_ports;
    QString m_working_dir;
    QString m_credential_problem;
    bool m_keys_from_file = false;
    LocalLanguage m_local_language =
        LocalLanguage::Auto;                  // vt_config.ini gave both halves of the OCR pair
    std::unique_ptr<OcrWorker> m_ocr_worker;  // made on first use
    QTimer m_status_note_timer;
    QTimer m_count_timer;
    bool m_count_dirty = true;
    int m_image_serial = 0;
    OcrEngine m_engine_choice = OcrEngine::Auto;
    KeySettings m_keys;
    QString m_keys_problem;  // what was wrong in [keys], for the status bar
    std::vector<QShortcut*> m_shortcuts;
    std::unique_ptr<platform::HotKeys> m_hot_keys;
    QString m_hot_keys_unavailable;
    // The last recognise-mode selection on the desktop, in screen pixels.
    std::optional<QRect> m_last_region;
    bool m_waiting = false;     // a reading or a service call is being waited for
    bool m_at_pointer = false;  // the action came from a key: the overlay opens under the pointer
    QRect m_overlay_monitor;
    std::unique_ptr<QWidget> m_root;
};

}  // namespace kestrune
