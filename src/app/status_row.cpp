#include "app/app.h"

#include "app/pane.h"
#include "core/number_text.h"
#include "core/text_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kestrune {

namespace {

const QString kLabelFamily = QStringLiteral("楷体");
const QString kAttribution = QStringLiteral("KestruneOCR · 屏幕取字，一拖即得");

}  // namespace

void set_status_text(QLabel* label, const QString& text) {
    // The label is sized by the width of "0" in its font, and a fallback font's Chinese can be
    // wider than that allows. Centred text wider than the label would lose its start as well
    // as its end, so it is cut at the end alone, the whole of it in the tooltip.
    const QFontMetrics fm(label->font());
    const int room = label->contentsRect().width();
    if (fm.horizontalAdvance(text) <= room) {
        label->setText(text);
        label->setToolTip(QString());
        return;
    }
    label->setText(fm.elidedText(text, Qt::ElideRight, room));
    label->setToolTip(text);
}

void App::build_status_row() {
    auto* row = new QHBoxLayout(Fram_txt);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QFont font = point_font(kLabelFamily, 10);
    const QFontMetrics fm(font);
    const int char_width = fm.horizontalAdvance(QLatin1Char('0'));

    label_end = new QLabel(word_count_text(0), Fram_txt);
    label_end->setObjectName(QStringLiteral("label_end"));
    label_end->setFont(font);
    label_end->setAlignment(Qt::AlignCenter);
    label_end->setFixedSize(10 * char_width, fm.height());

    label_end2 = new QLabel(Fram_txt);
    label_end2->setObjectName(QStringLiteral("label_end2"));
    label_end2->setFont(font);
    label_end2->setAlignment(Qt::AlignCenter);
    label_end2->setContentsMargins(5, 0, 5, 0);
    label_end2->setFixedSize(30 * char_width + 10, fm.height());
    set_status_text(label_end2, kAttribution);

    ocr_cancel = new QPushButton(QStringLiteral("取消"), Fram_txt);
    ocr_cancel->setObjectName(QStringLiteral("ocr_cancel"));
    ocr_cancel->setFont(font);
    ocr_cancel->setFixedHeight(fm.height());
    ocr_cancel->setFocusPolicy(Qt::NoFocus);
    ocr_cancel->hide();

    row->addWidget(label_end);
    row->addStretch(1);
    row->addWidget(ocr_cancel);
    row->addWidget(label_end2);
}

void App::show_status_note(const QString& note) {
    set_status_text(label_end2, note);
    m_status_note_timer.start();
}

void App::restore_status_row() {
    m_status_note_timer.stop();
    if (label_end2) {
        set_status_text(label_end2, kAttribution);
    }
}

void App::update_word_count() {
    if (!m_count_dirty || !text_bottom || !label_end) {
        return;
    }
    m_count_dirty = false;
    const QString content = strip_unicode(pane_content(*text_bottom->document()));
    label_end->setText(word_count_text(count_code_points(content)));
}

}  // namespace kestrune
