#pragma once

#include "app/ports.h"

#include <memory>

class QMessageBox;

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
    void set_text(const QString& text) override;
    bool set_picture(const QImage& picture, QString* error) override;
};

class SystemScreen final : public ScreenPort {
  public:
    QSize size() const override;
    double dpi() const override;
    QImage grab(QWidget* gone, QString* error) override;
};

class SystemFileDialogs final : public FileDialogPort {
  public:
    QString open_file(QWidget* parent, const QList<FileFilter>& filters) override;
    QString save_file(QWidget* parent, const QList<FileFilter>& filters,
                      const QString& default_extension) override;
};

}  // namespace kestrune
