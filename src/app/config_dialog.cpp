#include "app/config_dialog.h"

#include "app/app.h"
#include "app/key_fields.h"
#include "app/ports.h"
#include "core/credential_store.h"
#include "core/credentials.h"
#include "core/embedded_images.h"
#include "platform/hot_keys.h"
#include "platform/owner_only_file.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace kestrune {

namespace {

// Pixels on either side of a label and of a field, and kept free at the window's right edge.
constexpr int kLabelPadding = 2;
constexpr int kFieldPadding = 2;
constexpr int kRightMargin = 4;

// A widget with `px` pixels of space left and right of it and `py` above and below.
QWidget* padded(QWidget* widget, int px, int py, Qt::Alignment align, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QGridLayout(holder);
    layout->setContentsMargins(px, py, px, py);
    layout->setSpacing(0);
    layout->addWidget(widget, 0, 0, align);
    return holder;
}

int char_width(const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
}

}  // namespace

ConfigDialog::ConfigDialog(App& app, const QString& client_id, const QString& secret)
    : QWidget(app.root, Qt::Window), m_app(app) {
    setObjectName(QStringLiteral("config_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("百度文字识别及机器翻译API接口配置"));
    QPixmap icon;
    icon.loadFromData(velk_ico32_bytes("vadivoze_ico"), "ICO");
    setWindowIcon(QIcon(icon));
    setFixedSize(350, 180);
    move(600, 300);

    // The content keeps its natural size at the top left; what does not fit is cut off.
    auto* rows = new QWidget(this);
    auto* grid = new QGridLayout(rows);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    const QFont font = app.point_font(QStringLiteral("宋体"), 10);
    const int cw = char_width(font);
    const int line = QFontMetrics(font).lineSpacing();

    Fram_1 = new QWidget(rows);
    Fram_1->setObjectName(QStringLiteral("Fram_1"));
    Fram_1->setAutoFillBackground(true);
    QPalette yellow = Fram_1->palette();
    yellow.setColor(QPalette::Window, QColor(QStringLiteral("lightyellow")));
    Fram_1->setPalette(yellow);
    auto* top = new QGridLayout(Fram_1);
    top->setContentsMargins(0, 0, 0, 0);
    label_top_ad = new QLabel(QStringLiteral("百度文字识别及机器翻译API接口免费申请，点击查看教程\n"
                                             "申请百度文字识别和翻译可合用一个API接口\n"
                                             "\n"
                                             "(重要的事说三遍：免费、免费、免费)"),
                              Fram_1);
    label_top_ad->setObjectName(QStringLiteral("label_top_ad"));
    QFont underlined = font;
    underlined.setUnderline(true);
    label_top_ad->setFont(underlined);
    label_top_ad->setAlignment(Qt::AlignCenter);
    label_top_ad->setFixedSize(50 * cw, 4 * line);
    QPalette red = label_top_ad->palette();
    red.setColor(QPalette::WindowText, QColor(QStringLiteral("red")));
    label_top_ad->setPalette(red);
    label_top_ad->setCursor(Qt::PointingHandCursor);
    label_top_ad->installEventFilter(this);
    top->addWidget(padded(label_top_ad, 2, 2, Qt::Alignment(), Fram_1), 0, 0);

    Fram_2 = new QWidget(rows);
    Fram_2->setObjectName(QStringLiteral("Fram_2"));
    auto* form = new QGridLayout(Fram_2);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    const auto make_label = [&](const QString& text, const char* name) {
        auto* label = new QLabel(text, Fram_2);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(font);
        label->setFixedSize(10 * cw, line);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    // A field takes 35 characters where the window has room for them, and what room there is
    // beside its label otherwise: the window keeps its size, and a field running past its
    // right edge would hide what is typed at the end.
    const int label_room = 10 * cw + 2 * kLabelPadding;
    const int field_room = width() - label_room - 2 * kFieldPadding - kRightMargin;
    const auto make_field = [&](const QString& value, const char* name) {
        auto* field = new QLineEdit(value, Fram_2);
        field->setObjectName(QString::fromLatin1(name));
        field->setFont(font);
        field->setFixedWidth(std::min(
            35 * cw + 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth), field_room));
        return field;
    };
    label_api = make_label(QStringLiteral("API key"), "label_api");
    text_api = make_field(client_id, "text_api");
    label_Secret = make_label(QStringLiteral("Secret key"), "label_Secret");
    text_Secret = make_field(secret, "text_Secret");
    text_Secret->setEchoMode(QLineEdit::Password);
    label_language = make_label(QStringLiteral("识别语言"), "label_language");
    local_language = new QComboBox(Fram_2);
    local_language->setObjectName(QStringLiteral("local_language"));
    local_language->setFont(font);
    for (const auto& [text, writing] :
         {std::pair{QStringLiteral("自动"), LocalLanguage::Auto},
          std::pair{QStringLiteral("简体中文"), LocalLanguage::Simplified},
          std::pair{QStringLiteral("繁體中文"), LocalLanguage::Traditional},
          std::pair{QStringLiteral("日本語"), LocalLanguage::Japanese}})
        local_language->addItem(text, local_language_word(writing));
    local_language->setCurrentIndex(
        local_language->findData(local_language_word(app.local_language())));
    local_language->setToolTip(
        QStringLiteral("没有配置 API 密钥时，本机识别汉字所用的文字；“自动”由识别结果判断"));
    save_button = new QPushButton(QStringLiteral("保  存"), Fram_2);
    save_button->setObjectName(QStringLiteral("save_button"));
    save_button->setFixedWidth(10 * char_width(save_button->font()) + 12);
    connect(save_button, &QPushButton::clicked, this, &ConfigDialog::save_ini);

    form->addWidget(padded(label_api, kLabelPadding, 10, Qt::AlignRight, Fram_2), 0, 0,
                    Qt::AlignRight);
    form->addWidget(padded(text_api, kFieldPadding, 2, Qt::AlignLeft, Fram_2), 0, 1, Qt::AlignLeft);
    form->addWidget(padded(label_Secret, kLabelPadding, 10, Qt::AlignRight, Fram_2), 1, 0,
                    Qt::AlignRight);
    form->addWidget(padded(text_Secret, kFieldPadding, 2, Qt::AlignLeft, Fram_2), 1, 1,
                    Qt::AlignLeft);
    // The language and the engine stand in one row below the key fields; the keys below them,
    // and the save button last, for all of it.
    local_engine = new QComboBox(Fram_2);
    local_engine->setObjectName(QStringLiteral("local_engine"));
    local_engine->setFont(font);
    for (const auto& [text, word] : {std::pair{QStringLiteral("自动选择引擎"), "auto"},
                                     std::pair{QStringLiteral("本机识别"), "local"},
                                     std::pair{QStringLiteral("百度识别"), "baidu"}})
        local_engine->addItem(text, QString::fromLatin1(word));
    local_engine->setCurrentIndex(local_engine->findData(ocr_engine_text(app.engine_choice())));
    local_engine->setToolTip(QStringLiteral(
        "自动：保存了 API 密钥时用百度文字识别，连不上时改用本机识别；本机识别不联网"));
    auto* language_row = new QWidget(Fram_2);
    auto* row_layout = new QHBoxLayout(language_row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(4);
    row_layout->addWidget(padded(local_language, kFieldPadding, 2, Qt::AlignLeft, language_row));
    row_layout->addWidget(padded(local_engine, kFieldPadding, 2, Qt::AlignLeft, language_row));
    form->addWidget(padded(label_language, kLabelPadding, 2, Qt::AlignRight, Fram_2), 2, 0,
                    Qt::AlignRight);
    form->addWidget(language_row, 2, 1, Qt::AlignLeft);
    // The frame is as wide as the notice above it: the room left over goes after the fields,
    // not between them and their labels.
    form->setColumnStretch(2, 1);

    keys = new KeyFields(app.key_settings(), font, 10 * cw, platform::hot_keys_note(), Fram_2);
    keys->note->setFixedWidth(width() - 8);
    form->addWidget(keys, 3, 0, 1, 3, Qt::AlignLeft);
    form->addWidget(padded(save_button, 2, 4, Qt::AlignCenter, Fram_2), 4, 0, 1, 3,
                    Qt::AlignCenter);

    grid->addWidget(Fram_1, 0, 0);
    grid->addWidget(Fram_2, 1, 0);
    rows->move(0, 0);
    // As wide as ever; as tall as the keys need.
    setFixedSize(350, std::max(180, rows->sizeHint().height()));
}

bool ConfigDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_top_ad && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        open_top_adurl();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ConfigDialog::open_top_adurl() {
    m_app.ports().browser.open_url(QUrl(m_app.settings().tutorial_url));
}

void ConfigDialog::save_ini() {
    const QString path =
        QDir(m_app.working_dir()).filePath(QString::fromLatin1(kCredentialFileName));
    // The language is written only when the user chose another than the one in use, so a
    // file saved for its keys alone stays as it was.
    const QString word = local_language->currentData().toString();
    const bool language_chosen = word != local_language_word(m_app.local_language());
    std::vector<SettingEntry> also;
    if (language_chosen)
        also.push_back({QStringLiteral("ocr_local"), QStringLiteral("language"), word});
    // Likewise the engine and the keys: a file saved for its keys alone stays as it was.
    const QString engine = local_engine->currentData().toString();
    const bool engine_chosen = engine != ocr_engine_text(m_app.engine_choice());
    if (engine_chosen)
        also.push_back({QStringLiteral("ocr_local"), QStringLiteral("engine"), engine});
    const KeySettings chosen_keys = keys->chosen();
    const bool keys_chosen = chosen_keys.global != m_app.key_settings().global ||
                             chosen_keys.keys != m_app.key_settings().keys;
    if (keys_chosen) {
        for (const SettingEntry& entry : keys->entries())
            also.push_back(entry);
    }
    const SaveOutcome outcome = store_keys(path, text_api->text(), text_Secret->text(),
                                           platform::write_owner_only_file, also);
    if (outcome.saved) {
        m_app.set_local_language(local_language_from(word).value_or(LocalLanguage::Auto));
        m_app.set_engine_choice(ocr_engine_from_text(engine).value_or(OcrEngine::Auto));
        // Taken at once: what the desktop or another program refused is said here.
        if (keys_chosen)
            keys->show_problems(m_app.set_key_settings(chosen_keys));
        m_app.ports().messages.information(this, QStringLiteral("提示"),
                                           QStringLiteral("保存成功！"));
    } else {
        m_app.ports().messages.warning(this, QStringLiteral("保存失败"), outcome.error);
    }
}

}  // namespace kestrune
