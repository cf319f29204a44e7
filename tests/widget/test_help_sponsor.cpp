#include "app/app.h"
#include "app/system_ports.h"
#include "core/embedded_images.h"
#include "support/fake_ports.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QList<QWidget*> sponsor_windows() {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QStringLiteral("赞赏作者")) {
            out.push_back(w);
        }
    }
    return out;
}

QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class HelpSponsorTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        m_t = std::make_unique<TestApp>();
        m_t->app->start();
    }
    void cleanup() { m_t.reset(); }

    void help_text_byte_for_byte();
    void rights_line_stays_whole_in_the_box();
    void two_clicks_two_sponsor_windows();
    void sponsor_windows_end_with_the_main_window();

  private:
    std::unique_ptr<TestApp> m_t;
};

void HelpSponsorTest::help_text_byte_for_byte() {
    QTest::mouseClick(m_t->app->button(QStringLiteral("bitmap10")), Qt::LeftButton);
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    const RecordingMessages::Box box = m_t->messages.boxes.front();
    QCOMPARE(box.kind, QStringLiteral("information"));
    QCOMPARE(box.title, QStringLiteral("帮助"));

    const QString sixteen(16, QLatin1Char(' '));
    const QStringList first_twelve{
        QStringLiteral("【导入】：导入图片文件并调用百度ocr进行文字识别（需联网）。"),
        QStringLiteral("【OCR】：鼠标划定屏幕区域调用百度ocr进行文字识别（需联网）。"),
        sixteen + QStringLiteral("对划定区域是二维码的识别为二维码的内容（不需联网）。"),
        sixteen + QStringLiteral("对划定区域是条形码的识别为条形码的内容（不需联网）。"),
        QStringLiteral("【截屏】：鼠标划定区域截屏，图像显示在文本框中。"),
        QStringLiteral("【整理】：对OCR识别的文字进行整理。"),
        QStringLiteral("【翻译】：调用百度翻译进行文字翻译（需联网）。"),
        QStringLiteral("【清空】：清空文本框。"),
        QStringLiteral("【复制】：复制文本框内容。"),
        QStringLiteral("【导出】：文本框内是图片导出为图片文件，是文本导出为TXT文件。"),
        QStringLiteral("【配置】：配置百度API（识字和翻译是同一个API）。"),
        QString(),
    };
    const QString prefix = first_twelve.join(QLatin1Char('\n')) + QLatin1Char('\n');
    QVERIFY2(box.text.startsWith(prefix), qPrintable(box.text));

    // Line 13: fifty blanks, then the rights notice, and no line feed after it; nothing in
    // it but what a reader sees (no no-break spaces, no invisible joiners).
    QCOMPARE(box.text.mid(prefix.size()),
             QString(50, QLatin1Char(' ')) + QStringLiteral("© KestruneOCR识别工具 版权所有"));

    // Every blank above it is an ASCII space.
    for (const QChar c : prefix) {
        QVERIFY(c == QLatin1Char(' ') || c == QLatin1Char('\n') || !c.isSpace());
    }
    QCOMPARE(help_text(), box.text);
}

void HelpSponsorTest::rights_line_stays_whole_in_the_box() {
    // The box the program shows, on the screen, with its own word wrap.
    const std::unique_ptr<QMessageBox> box = make_message_box(
        QStringLiteral("information"), m_t->app->root, QStringLiteral("帮助"), help_text());
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const QString text = label->text();
    QCOMPARE(text, help_text());
    const qsizetype last_break = text.lastIndexOf(QLatin1Char('\n'));
    const QString rest = text.left(last_break + 1);
    const QString last = text.mid(last_break + 1);

    const QFontMetrics fm(label->font());
    int widest_other = 0;
    for (const QString& line : rest.split(QLatin1Char('\n'))) {
        widest_other = qMax(widest_other, fm.horizontalAdvance(line));
    }
    qInfo("box %dx%d, text %d px wide; the rights line %d px, the widest other line %d px",
          box->width(), box->height(), label->contentsRect().width(), fm.horizontalAdvance(last),
          widest_other);

    // As tall as with a last line too short to break: the rights line takes one line. Some
    // of its Chinese may come from a taller fallback font, which a width that breaks nothing
    // tells apart.
    const auto height_of = [label](const QString& shown, int width) {
        label->setText(shown);
        return label->heightForWidth(width);
    };
    const int unbroken = 10000;
    const int taller =
        height_of(text, unbroken) - height_of(rest + QStringLiteral("x有"), unbroken);
    const int height = height_of(text, label->width());
    const int one_line = height_of(rest + QStringLiteral("x有"), label->width()) + taller;
    label->setText(text);
    qInfo("text %d px high, %d px with a last line that cannot break", height, one_line);
    QCOMPARE(height, one_line);
    QVERIFY(fm.horizontalAdvance(last) <= label->contentsRect().width());
}

void HelpSponsorTest::two_clicks_two_sponsor_windows() {
    App& a = *m_t->app;
    QToolButton* button = a.button(QStringLiteral("bitmap9"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    const QList<QWidget*> windows = sponsor_windows();
    QCOMPARE(windows.size(), 2);
    QVERIFY(windows[0] != windows[1]);

    QImage picture;
    QVERIFY(picture.loadFromData(velk_ico32_bytes("thinkpic_jpg"), "JPEG"));
    QCOMPARE(picture.size(), QSize(400, 400));
    QImage icon;
    QVERIFY(icon.loadFromData(velk_ico32_bytes("vadivoze_ico"), "ICO"));

    for (QWidget* w : windows) {
        QVERIFY(w->isWindow());
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QCOMPARE(w->size(), QSize(400, 400));
        QCOMPARE(w->minimumSize(), QSize(400, 400));
        QCOMPARE(w->maximumSize(), QSize(400, 400));
        QCOMPARE(w->pos(), QPoint(600, 300));
        QVERIFY(w->testAttribute(Qt::WA_SetWindowIcon));
        QCOMPARE(argb(w->windowIcon().pixmap(64).toImage()), argb(icon));

        const auto* label = w->findChild<QLabel*>(QStringLiteral("label_img"));
        QVERIFY(label);
        QCOMPARE(label->geometry(), w->rect());
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        QVERIFY(label->alignment() & Qt::AlignVCenter);
        QCOMPARE(argb(label->pixmap().toImage()), argb(picture));
        // As drawn: the picture fills the window.
        QCOMPARE(argb(w->grab().toImage()), argb(picture));
    }
    // The main window stays usable.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(a.root->isEnabled());
    QVERIFY(a.root->isVisible());
    QVERIFY(m_t->messages.boxes.empty());

    // Closing one leaves the other.
    windows[0]->close();
    QCOMPARE(sponsor_windows(), QList<QWidget*>{windows[1]});
}

void HelpSponsorTest::sponsor_windows_end_with_the_main_window() {
    App& a = *m_t->app;
    a.think();
    a.think();
    const QList<QWidget*> windows = sponsor_windows();
    QCOMPARE(windows.size(), 2);
    QList<QPointer<QWidget>> guards;
    for (QWidget* w : windows) {
        guards.push_back(w);
    }
    // Closing the main window asks the program to end, and ending it takes the windows along.
    // That a user's close really ends the process, while a sponsor window is open, is seen
    // end to end (tests/e2e/test_dialogs.py).
    QSignalSpy ended(&a, &App::mainWindowClosed);
    a.root->close();
    QCOMPARE(ended.count(), 1);
    m_t.reset();
    QVERIFY(sponsor_windows().isEmpty());
    for (const QPointer<QWidget>& g : guards) {
        QVERIFY(g.isNull());
    }
}

QTEST_MAIN(HelpSponsorTest)
#include "test_help_sponsor.moc"
