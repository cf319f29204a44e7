#pragma once

#include "app/app.h"
#include "app/ports.h"
#include "core/web_client.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kestrune::test {

// Records every box instead of showing it.
class RecordingMessages final : public MessagePort {
  public:
    struct Box {
        QString kind;  // "information" or "warning"
        QString title;
        QString text;
    };
    void information(QWidget*, const QString& title, const QString& text) override {
        shown();
        boxes.push_back({QStringLiteral("information"), title, text});
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        shown();
        boxes.push_back({QStringLiteral("warning"), title, text});
    }
    bool ask_ok_cancel(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back({QStringLiteral("question"), title, text});
        return answer_ok;
    }
    std::vector<Box> boxes;
    bool answer_ok = true;
    // Runs as a box would show, to see what is on the screen at that moment.
    std::function<void()> on_box;

  private:
    void shown() {
        if (on_box) {
            on_box();
        }
    }
};

// Records the addresses it is asked to open.
class RecordingBrowser final : public BrowserPort {
  public:
    bool open_url(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

// Passes text to the real (in-process, on the offscreen platform) clipboard and records
// pictures; can be told to refuse pictures or text.
class RecordingClipboard final : public ClipboardPort {
  public:
    bool set_text(const QString& text, QString* error) override;
    bool set_picture(const QImage& picture, QString* error) override;
    // The in-process clipboard's picture, which a test puts there.
    QImage picture() const override;

    std::vector<QImage> pictures;
    bool refuse_pictures = false;
    bool refuse_text = false;
};

// A screen of a given size whose grab returns a fixed picture (or fails).
class FakeScreen final : public ScreenPort {
  public:
    QSize size() const override { return screen_size; }
    double dpi() const override { return screen_dpi; }
    QList<QRect> monitors() const override;
    std::optional<QRect> monitor_under_pointer() const override;
    QRect monitor_of(const QWidget* window) const override;
    QImage grab(QWidget*, const QRect& monitor, QString* error) override;

    QSize screen_size{1366, 768};
    double screen_dpi = 96;
    QImage picture;  // of the primary monitor; null: the grab fails
    // Monitors besides the primary one (at 0,0 with screen_size), each with its picture.
    std::vector<std::pair<QRect, QImage>> others;
    QPoint pointer_at{10, 10};
    int grabs = 0;
    std::vector<QRect> grabbed;  // the monitor of each grab
};

// Answers web calls from a script and records them.
class ScriptedWeb final : public WebPort {
  public:
    HttpResponse fetch(const HttpRequest& request) override;

    std::vector<HttpRequest> requests;
    std::function<HttpResponse(const HttpRequest&)> answer;  // empty: nothing arrives
};

// Answers open and save dialogs from a queue of paths (an empty path: cancelled) and
// records what each dialog was asked to show.
class ScriptedFileDialogs final : public FileDialogPort {
  public:
    struct Asked {
        QString kind;  // "open" or "save"
        QList<FileFilter> filters;
        QString default_extension;
    };
    // The next of `several` when it holds any, else the next answer alone.
    QStringList open_files(QWidget*, const QList<FileFilter>& filters) override {
        asked.push_back({QStringLiteral("open"), filters, QString()});
        if (!several.isEmpty())
            return several.takeFirst();
        const QString path = next();
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    QString save_file(QWidget*, const QList<FileFilter>& filters,
                      const QString& default_extension) override {
        asked.push_back({QStringLiteral("save"), filters, default_extension});
        return next();
    }
    QStringList answers;
    QList<QStringList> several;
    std::vector<Asked> asked;

  private:
    QString next() { return answers.isEmpty() ? QString() : answers.takeFirst(); }
};

// Sends a left-button drag from `from` to `to` (widget pixels), the button held while moving.
void drag(QWidget* widget, QPoint from, QPoint to);

// Puts a screenshot into the main pane the way screenshot mode leaves it.
void make_picture_pane(App& app, const QImage& picture);

// A test pattern whose every pixel differs from its neighbours, so a crop shows where it
// came from.
QImage pattern_image(QSize size);

// The compiled-in defaults with text recognition by the service, which the scripted web
// port plays, whatever keys are set.
DeploySettings service_settings();

// An App wired to the fakes above, started in a fresh temporary working directory.
struct TestApp {
    explicit TestApp(DeploySettings settings = service_settings());
    ~TestApp();

    RecordingMessages messages;
    RecordingClipboard clipboard;
    FakeScreen screen;
    ScriptedWeb web;
    ScriptedFileDialogs files;
    RecordingBrowser browser;
    QString working_dir;
    std::unique_ptr<App> app;
};

}  // namespace kestrune::test
