#include "app/app.h"
#include "app/pane.h"
#include "app/tooltip.h"
#include "capture/selection_overlay.h"
#include "support/fake_ports.h"

#include <QClipboard>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QList<QWidget*> open_tips() {
    QList<QWidget*> tips;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("tw") && w->isVisible()) {
            tips.push_back(w);
        }
    }
    return tips;
}

// Fails the test if ever a tip window shows while another one is open.
class TipWatch : public QObject {
  public:
    int worst = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("tw")) {
            worst = qMax(worst, int(open_tips().size() - open_tips().count(watched)) + 1);
        }
        return false;
    }
};

void enter(QWidget* w) {
    QEnterEvent event(QPointF(16, 16), w->mapToGlobal(QPointF(16, 16)),
                      w->mapToGlobal(QPointF(16, 16)));
    QApplication::sendEvent(w, &event);
}

void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

}  // namespace

class ToolbarTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        m_t = std::make_unique<TestApp>();
        m_t->screen.picture = pattern_image(m_t->screen.screen_size);
        m_t->app->start();
        m_t->app->root->move(100, 100);
    }
    void cleanup() { m_t.reset(); }

    void buttons_in_table_order();
    void buttons_run_their_operations();
    void tip_opens_at_fixed_offset_and_closes();
    void never_two_tips_open();
    void capture_closes_an_open_tip();

  private:
    std::unique_ptr<TestApp> m_t;
};

void ToolbarTest::buttons_in_table_order() {
    const QList<std::pair<QString, QString>> table{
        {"bitmap0", "导入"},
        {"bitmap1", "文字识别:Ctrl+Alt+O"},
        {"bitmap2", "截图:Ctrl+Alt+P"},
        {"bitmap3", "整理"},
        {"bitmap4", "翻译"},
        {"bitmap5", "清空"},
        {"bitmap6", "复制"},
        {"bitmap12", "粘贴"},
        {"bitmap7", "导出"},
        {"bitmap8", "配置"},
        {"bitmap9", "赞助"},
        {"bitmap10", "帮助"},
        {"bitmap11", "更新"},
        {"bitmap22", "向左收起"},
        {"bitmap20", "复制翻译"},
        {"bitmap21", "导出翻译"},
    };
    App& a = *m_t->app;
    QCOMPARE(a.buttons.size(), std::size_t(table.size()));
    QCOMPARE(a.tooltips.size(), std::size_t(table.size()));
    for (qsizetype i = 0; i < table.size(); ++i) {
        QToolButton* b = a.buttons[i];
        QCOMPARE(b->objectName(), table[i].first);
        QCOMPARE(a.tooltips[i]->widget, b);
        QCOMPARE(a.tooltips[i]->text, table[i].second);
        QCOMPARE(b->text(), QString());
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(b->autoRaise());  // flat
        QCOMPARE(b->iconSize(), QSize(32, 32));
        QCOMPARE(b->icon().availableSizes().value(0), QSize(32, 32));
        QCOMPARE(b->size(), QSize(34, 34));  // the picture and a one-pixel border
        QCOMPARE(b->isVisibleTo(a.root), i < 13);
    }
    // Shared pictures come from the same entry but are objects of their own.
    QCOMPARE(a.button("bitmap6")->icon().pixmap(32).toImage(),
             a.button("bitmap20")->icon().pixmap(32).toImage());
    QCOMPARE(a.button("bitmap7")->icon().pixmap(32).toImage(),
             a.button("bitmap21")->icon().pixmap(32).toImage());
    QVERIFY(a.button("bitmap6")->icon().pixmap(32).toImage() !=
            a.button("bitmap7")->icon().pixmap(32).toImage());
}

void ToolbarTest::buttons_run_their_operations() {
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral(" main text \n"));
    a.button("bitmap6")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("main text"));

    a.root_width_950();
    a.button("bitmap22")->click();
    QCOMPARE(a.root->size(), QSize(500, 405));
    QVERIFY(!a.button("bitmap20")->isVisibleTo(a.root));

    a.button("bitmap5")->click();
    QCOMPARE(a.text_bottom->toPlainText(), QString());

    a.button("bitmap2")->click();
    QVERIFY(a.f1);
    a.closeDialog();
    a.button("bitmap1")->click();
    QVERIFY(a.f1);
    a.closeDialog();
    QCOMPARE(m_t->screen.grabs, 2);
}

void ToolbarTest::tip_opens_at_fixed_offset_and_closes() {
    App& a = *m_t->app;
    QToolButton* b = a.button("bitmap4");
    ToolTip* tip = a.tooltips[4];
    QVERIFY(!tip->tw);
    enter(b);
    QVERIFY(tip->tw);
    QVERIFY(tip->tw->isVisible());
    QCOMPARE(tip->tw->pos(), b->mapToGlobal(QPoint(0, 0)) + QPoint(25, 20));
    QVERIFY(tip->tw->isWindow());
    QCOMPARE(tip->tw->parentWidget(), b);
    const auto* label = tip->tw->findChild<QLabel*>();
    QCOMPARE(label->text(), QStringLiteral("翻译"));
    QCOMPARE(label->font().family(), QStringLiteral("宋体"));
    QCOMPARE(tip->tw->size(), label->size());
    // A click leaves it open.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 3));
    QVERIFY(tip->tw);
    leave(b);
    QVERIFY(!tip->tw);
    QVERIFY(open_tips().isEmpty());
}

void ToolbarTest::never_two_tips_open() {
    App& a = *m_t->app;
    TipWatch watch;
    qApp->installEventFilter(&watch);
    // From each button straight to its neighbour, in the usual order of events and with
    // the Enter of the next button arriving before the Leave of the last.
    for (std::size_t i = 0; i < 13; ++i) {
        if (i > 0 && i % 2 == 0) {
            leave(a.buttons[i - 1]);
        }
        enter(a.buttons[i]);
        QCOMPARE(open_tips().size(), 1);
        QCOMPARE(open_tips().front()->parentWidget(), a.buttons[i]);
        if (i % 2 == 1) {
            leave(a.buttons[i - 1]);
            QCOMPARE(open_tips().size(), 1);
        }
    }
    qApp->removeEventFilter(&watch);
    QCOMPARE(watch.worst, 1);
    // The hidden wide-layout buttons show no tips; after widening they do.
    QVERIFY(!a.tooltips[14]->tw);
    a.root_width_950();
    enter(a.button("bitmap20"));
    QVERIFY(a.tooltips[14]->tw);
    QCOMPARE(open_tips().size(), 1);
}

void ToolbarTest::capture_closes_an_open_tip() {
    App& a = *m_t->app;
    enter(a.button("bitmap2"));
    QVERIFY(a.tooltips[2]->tw);
    a.screenGrab2();
    QVERIFY(a.f1);
    QVERIFY(open_tips().isEmpty());
}

QTEST_MAIN(ToolbarTest)
#include "test_toolbar.moc"
