#pragma once

#include "core/credential_store.h"
#include "core/key_settings.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QFont;
class QKeySequenceEdit;
class QLabel;

namespace kestrune {

// The configuration dialog's keys: whether they act from anywhere, and each action's key.
class KeyFields : public QWidget {
    Q_OBJECT
  public:
    // `note` says what the desktop allows (empty where it takes keys from anywhere).
    KeyFields(const KeySettings& keys, const QFont& font, int label_width, const QString& note,
              QWidget* parent);

    KeySettings chosen() const;
    // The [keys] entries of what is chosen, each in the file's words.
    std::vector<SettingEntry> entries() const;
    // One entry per action as App::set_key_settings gives them; all empty: the note again.
    void show_problems(const QStringList& problems);

    QCheckBox* global = nullptr;
    std::array<QKeySequenceEdit*, kKeyActions.size()> edits{};
    QLabel* note = nullptr;

  private:
    QString m_desktop_note;
};

}  // namespace kestrune
