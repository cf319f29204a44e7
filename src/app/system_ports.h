#pragma once

#include "app/ports.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QMessageBox;
class QScreen;

namespace kestrune {

// The box that BoxMessages shows for `kind` ("information", "warning", or "question" for
// OK / Cancel with OK the default), not yet shown.
std::unique_ptr<QMessageBox> make_message_box(const QString& kind, QWidget* parent,
                                              const QString& title, const QString& text);

class BoxMessages final : public MessagePort {
  public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) override;
};

class DesktopBrowser final : public BrowserPort {
  public:
    bool open_url(const QUrl& url) override;
};

class SystemClipboard final : public ClipboardPort {
  public:
    bool set_text(const QString& text, QString* error) override;
    bool set_picture(const QImage& picture, QString* error) override;
    QImage picture() const override;
    // The window that puts content on the clipboard: the main window, once it exists.
    void set_owner(QWidget* owner) { m_owner = owner; }

  private:
    quintptr owner_handle() const;

    QPointer<QWidget> m_owner;
};

class SystemScreen : public ScreenPort {
  public:
    QSize size() const override;
    double dpi() const override;
    QList<QRect> monitors() const override;
    std::optional<QRect> monitor_under_pointer() const override;
    QRect monitor_of(const QWidget* window) const override;
    // Waits until `gone` has left the screen and what it covered is painted again, then takes
    // the monitor.
    QImage grab(QWidget* gone, const QRect& monitor, QString* error) final;

  protected:
    virtual QImage take(QScreen& screen, QString* error) = 0;
};

// Windows and X11: the screen read directly.
class GrabbedScreen final : public SystemScreen {
  protected:
    QImage take(QScreen& screen, QString* error) override;
};

#ifndef _WIN32
// Wayland, where no program may read the screen: the desktop portal's picture of the whole
// desktop, of which the overlay covers the primary screen.
class PortalScreen final : public SystemScreen {
  protected:
    QImage take(QScreen& screen, QString* error) override;
};
#endif

// The screen of this session, picked once at start: the portal in a Wayland session, else
// the system's own grab.
std::unique_ptr<SystemScreen> system_screen();

// The open dialog imports, the save dialog exports. Each opens where the last dialog of its
// kind in this run left off; the first time, in the user's Pictures folder (import) or
// Documents folder (export), not in the working folder, which started from the desktop menu
// is a hidden folder of the program's own.
class SystemFileDialogs final : public FileDialogPort {
  public:
    enum class Kind { Import, Export };

    // With the system's Pictures, Documents and home folders.
    SystemFileDialogs();
    SystemFileDialogs(const QString& pictures, const QString& documents, const QString& home);

    QStringList open_files(QWidget* parent, const QList<FileFilter>& filters) override;
    QString save_file(QWidget* parent, const QList<FileFilter>& filters,
                      const QString& default_extension) override;

    // The folder the next dialog of `kind` opens in: that of the path the last one returned,
    // while the folder exists; otherwise Pictures for an import and Documents for an export,
    // or the home folder when that one does not exist.
    QString start_folder(Kind kind) const;
    // Keeps the folder of a path a dialog of `kind` returned; an empty path (cancelled)
    // changes nothing.
    void remember(Kind kind, const QString& path);

  private:
    QString m_pictures;
    QString m_documents;
    QString m_home;
    QString m_last_import;
    QString m_last_export;
};

}  // namespace kestrune
