/*
 * Builds the row of picture buttons from a table, in which each entry joins a name, a picture, a
 * tooltip and an App operation. build_toolbar makes one button per entry, wires its click to the
 * operation, and places it at the left or right end. The buttons and their tooltips are also
 * recorded in App's lists.
 */
#include "app/app.h"

#include "app/pane.h"
#include "app/tooltip.h"
#include "core/embedded_images.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

#include <functional>

namespace kestrune {

namespace {

enum class Place { Left, Right };

struct ButtonRow {
    const char* name;
    const char* picture;
    const char* tooltip;
    // Receives the App when clicked, so the table's entries need to capture nothing.
    std::function<void(App&)> operation;
    Place place;
};

// Table order is display order from the left for Place::Left, but runs inwards from the right edge
// for Place::Right.
std::vector<ButtonRow> toolbar_table() {
    return {
        {"bitmap0", "png_import", "导入", [](App& a) { a.openfile(); }, Place::Left},
        {"bitmap1", "png_ocr", "文字识别:Ctrl+Alt+O", [](App& a) { a.screenGrab(); }, Place::Left},
        {"bitmap2", "png_screenshot", "截图:Ctrl+Alt+P", [](App& a) { a.screenGrab2(); },
         Place::Left},
        {"bitmap3", "png_finishing", "整理", [](App& a) { a.edit(); }, Place::Left},
        {"bitmap4", "png_translation", "翻译", [](App& a) { a.baidu_translate(); }, Place::Left},
        {"bitmap5", "png_clear", "清空", [](App& a) { a.clear_text(); }, Place::Left},
        {"bitmap6", "png_copy", "复制", [](App& a) { a.copytext(a.text_bottom); }, Place::Left},
        {"bitmap12", "png_paste", "粘贴", [](App& a) { a.paste(a.text_bottom); }, Place::Left},
        {"bitmap7", "png_export", "导出", [](App& a) { a.save_file(); }, Place::Left},
        {"bitmap8", "png_setting", "配置", [](App& a) { a.config(); }, Place::Left},
        {"bitmap9", "png_praise", "赞助", [](App& a) { a.think(); }, Place::Left},
        {"bitmap10", "png_help", "帮助", [](App& a) { a.Help(); }, Place::Left},
        {"bitmap11", "png_updata", "更新", [](App& a) { a.vt_update(); }, Place::Left},
        {"bitmap22", "png_left", "向左收起", [](App& a) { a.root_width_500(); }, Place::Left},
        {"bitmap20", "png_copy", "复制翻译", [](App& a) { a.copytext(a.text_bottom2); },
         Place::Right},
        {"bitmap21", "png_export", "导出翻译", [](App& a) { a.save_file2(); }, Place::Right},
    };
}

}  // namespace

void App::build_toolbar() {
    auto* row = new QHBoxLayout(Fram_bitmap);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The main pane's buttons fill from the left; the stretch pushes the translation pane's
    // two to the right edge, 复制翻译 outermost.
    std::vector<QToolButton*> right;
    for (const ButtonRow& entry : toolbar_table()) {
        auto* b = new QToolButton(Fram_bitmap);
        b->setObjectName(QString::fromLatin1(entry.name));
        QPixmap picture;
        picture.loadFromData(velk_ico32_bytes(entry.picture), "PNG");
        b->setIcon(QIcon(picture));
        b->setIconSize(QSize(32, 32));
        // Flat in every state: a 1-pixel border of the row's own colour around the 32 x 32
        // picture, and no panel drawn on hover (auto-raise would draw a raised one).
        b->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid transparent; padding: 0; }"));
        b->setAutoFillBackground(true);
        // The 32-pixel picture plus a 1-pixel border on both sides: 32 + 2 = 34.
        b->setFixedSize(34, 34);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The tooltip makes the button its QObject parent and is deleted along with it; the list
        // holds plain pointers.
        tooltips.push_back(new ToolTip(b, QString::fromUtf8(entry.tooltip), points_to_pixels));
        if (entry.operation) {
            // The operation is copied into the handler because the table is a temporary, gone when
            // this loop ends, while clicks come much later.
            connect(b, &QToolButton::clicked, this, [this, op = entry.operation] { op(*this); });
        }
        buttons.push_back(b);
        if (entry.place == Place::Left) {
            row->addWidget(b);
        } else {
            right.push_back(b);
        }
    }
    row->addStretch(1);
    // Added in reverse: bitmap21 goes in first and bitmap20 last, which puts bitmap20 at the edge.
    for (auto it = right.rbegin(); it != right.rend(); ++it) {
        row->addWidget(*it);
    }
    // These serve the translation pane, two acting on its text and one folding the window back, so
    // they start hidden. An explicit hide also holds when the parent row is shown later. It has to
    // follow the loop that creates the buttons.
    for (const char* name : {"bitmap22", "bitmap20", "bitmap21"}) {
        button(QString::fromLatin1(name))->hide();
    }
}

}  // namespace kestrune
