#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrune {

class App;
class KeyFields;

// The API configuration dialog: the user's own API key and secret key, stored in the
// credential file and used from the next start on, and the local engine's writing.
class ConfigDialog : public QWidget {
    Q_OBJECT
  public:
    ConfigDialog(App& app, const QString& client_id, const QString& secret);

    void open_top_adurl();
    void save_ini();

    QWidget* Fram_1 = nullptr;
    QWidget* Fram_2 = nullptr;
    QLabel* label_top_ad = nullptr;
    QLabel* label_api = nullptr;
    QLineEdit* text_api = nullptr;
    QLabel* label_Secret = nullptr;
    QLineEdit* text_Secret = nullptr;
    QPushButton* save_button = nullptr;
    // Below the key fields: the writing the engine on the machine reads Chinese characters
    // in ([ocr_local] language), taken at once on saving.
    QLabel* label_language = nullptr;
    QComboBox* local_language = nullptr;
    // Beside it: the engine ([ocr_local] engine), and below them the keys ([keys]).
    QComboBox* local_engine = nullptr;
    KeyFields* keys = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    App& m_app;
};

}  // namespace kestrune
