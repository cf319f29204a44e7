#include "app/app.h"

#include "app/pane.h"
#include "app/ports.h"
#include "capture/selection_overlay.h"
#include "core/embedded_images.h"
#include "core/geometry.h"
#include "core/number_text.h"
#include "core/text_util.h"
#include "core/version.h"
#include "core/web_client.h"
#include "ocr/worker.h"
#include "platform/hot_keys.h"
#include "services/manifest.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace kestrune {

namespace {

// The local files a drag carries, in its order; none for text, a web address or a file of
// another machine.
QStringList local_files(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

constexpr int kProbeTimeoutMs = 5000;
// The window does not wait for the probe, but a server that never ends its answer must not
// keep a connection open for the program's whole run.
constexpr int kProbeDeadlineMs = 15000;
constexpr int kCountIntervalMs = 100;
constexpr double kPaneFontPoints = 8;
constexpr int kStatusNoteMs = 5000;

}  // namespace

App::App(const DeploySettings& settings, Ports ports, const QString& working_dir)
    : m_settings(settings), m_ports(ports), m_working_dir(working_dir) {
    m_count_timer.setInterval(kCountIntervalMs);
    connect(&m_count_timer, &QTimer::timeout, this, &App::update_word_count);
    m_status_note_timer.setSingleShot(true);
    m_status_note_timer.setInterval(kStatusNoteMs);
    connect(&m_status_note_timer, &QTimer::timeout, this, &App::restore_status_row);
}

App::~App() {
    delete f1.data();
}

QToolButton* App::button(const QString& name) const {
    for (QToolButton* b : buttons) {
        if (b->objectName() == name) {
            return b;
        }
    }
    return nullptr;
}

QFont App::point_font(const QString& family, double points) const {
    QFont font(family);
    font.setPixelSize(font_pixels(points, points_to_pixels));
    return font;
}

void App::start() {
    version = kVersionNumber;
    load_credentials_from_file();
    build_window();
    build_toolbar();
    build_panes();
    build_status_row();
    bind_keys();
    // Asked before the window shows, answered after: starting a request holds the thread while
    // Qt's network stack sets itself up (two seconds under Wine, at the first call), and keys
    // pressed into a shown window meanwhile would be lost.
    run_update_probe();
    root->show();
    if (!m_credential_problem.isEmpty()) {
        // After the window is up, so the box has a window to stand over.
        QTimer::singleShot(0, this, [this] {
            m_ports.messages.warning(root, QStringLiteral("配置文件有误"), m_credential_problem);
        });
    }
}

void App::run_update_probe() {
    HttpRequest request;
    request.url = QUrl(m_settings.manifest_url);
    request.timeout_ms = kProbeTimeoutMs;
    request.deadline_ms = kProbeDeadlineMs;
    // The window is up and takes input meanwhile; on a slow network the notice comes later.
    m_ports.web.fetch_later(request, this,
                            [this](const HttpResponse& response) { take_probe_answer(response); });
}

void App::take_probe_answer(const HttpResponse& response) {
    std::optional<ManifestVersion> newest;
    if (response.arrived) {
        // One arg() call: a second one would also replace a "%2" inside the address.
        diag(QStringLiteral("get网页[%1]结果代码： %2")
                 .arg(m_settings.manifest_url, QString::number(response.status)));
        if (response.status == 200) {
            newest = parse_manifest(response.body);
            if (newest) {
                diag(newest->text);
            }
        }
    }
    upmes = update_notice(newest, version);
    // The title was set without a notice when the window was built.
    if (!upmes.isEmpty() && root)
        root->setWindowTitle(root->windowTitle() + upmes);
}

void App::load_credentials_from_file() {
    const LoadedCredentials loaded =
        load_credentials(QDir(m_working_dir).filePath(QString::fromLatin1(kCredentialFileName)),
                         m_settings.ocr_default, m_settings.translate_default);
    client_id = loaded.ocr.api_key;
    secret = loaded.ocr.secret_key;
    API_KEY = loaded.translate.api_key;
    SECRET_KEY = loaded.translate.secret_key;
    m_credential_problem = loaded.problem;
    // An unknown word reads as the default: the engine tells the writing itself.
    m_local_language = local_language_from(loaded.local_language).value_or(LocalLanguage::Auto);
    m_keys = key_settings_from(loaded.keys, &m_keys_problem);
    m_engine_choice =
        ocr_engine_from_text(loaded.local_engine.trimmed()).value_or(m_settings.ocr_engine);
    // A file saved with empty fields holds no keys: auto must not send regions to a service
    // that can only refuse them.
    m_keys_from_file = loaded.from_file && !client_id.isEmpty() && !secret.isEmpty();
}

void App::build_window() {
    m_root = std::make_unique<QWidget>();
    root = m_root.get();
    root->setObjectName(QStringLiteral("root"));
    root->setWindowTitle(
        QStringLiteral("KestruneOCR识别工具 V%1 ").arg(QLatin1String(kVersionText)) + upmes);
    QPixmap icon;
    icon.loadFromData(velk_ico32_bytes("vadivoze_ico"), "ICO");
    root->setWindowIcon(QIcon(icon));

    root->move(centred_position(m_ports.screen.size(), kNarrowSize));
    // The window keeps the size the program gives it; the user cannot resize it.
    root->setFixedSize(kNarrowSize);
    root->installEventFilter(this);
    // Files dropped anywhere on the window are imported; the panes pass them on.
    root->setAcceptDrops(true);

    const double dpi = m_ports.screen.dpi();
    dpi_scale = dpi / 96.0;
    diag(QStringLiteral("DPI Scale:  ") + float_text(dpi_scale));
    points_to_pixels = pixels_per_point(dpi);

    // The rows keep their natural size; what does not fit the window is cut off at its
    // right and bottom edges.
    rows = new QWidget(root);
    auto* grid = new QGridLayout(rows);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    Fram_bitmap = new QWidget(rows);
    Fram_bitmap->setObjectName(QStringLiteral("Fram_bitmap"));
    Fram_text = new QWidget(rows);
    Fram_text->setObjectName(QStringLiteral("Fram_text"));
    Fram_txt = new QWidget(rows);
    Fram_txt->setObjectName(QStringLiteral("Fram_txt"));
    grid->addWidget(Fram_bitmap, 0, 0);
    grid->addWidget(Fram_text, 1, 0);
    grid->addWidget(Fram_txt, 2, 0);
    rows->move(0, 0);
}

void App::build_panes() {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(font_pixels(kPaneFontPoints, points_to_pixels));
    // The system's fixed font can be missing (a stripped-down Windows, Wine): the 67-column
    // pane then needs another fixed-pitch family that is there.
    if (!QFontInfo(mono).fixedPitch()) {
        const QStringList families = QFontDatabase::families();
        for (const QString& family : families) {
            if (QFontDatabase::isFixedPitch(family)) {
                mono.setFamily(family);
                if (QFontInfo(mono).fixedPitch()) {
                    break;
                }
            }
        }
    }

    auto* grid = new QGridLayout(Fram_text);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    text_bottom = new Pane(67, 25, mono, Fram_text);
    text_bottom->setObjectName(QStringLiteral("text_bottom"));

    // One scrollbar under both panes that moves the main pane's horizontal view only.
    scrollbarlX = new QScrollBar(Qt::Horizontal, Fram_text);
    scrollbarlX->setObjectName(QStringLiteral("scrollbarlX"));
    scrollbarlX->setContextMenuPolicy(Qt::NoContextMenu);
    QScrollBar* inner = text_bottom->horizontalScrollBar();
    scrollbarlX->setRange(inner->minimum(), inner->maximum());
    connect(inner, &QScrollBar::rangeChanged, scrollbarlX, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, scrollbarlX, &QScrollBar::setValue);
    connect(scrollbarlX, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // The pane sets its bar's steps from its viewport right after the range, and the slider
    // has no signal for them: copy them once the pane has finished, so the handle's length
    // and a click in the trough match the view.
    const auto copy_steps = [this, inner] {
        scrollbarlX->setPageStep(inner->pageStep());
        scrollbarlX->setSingleStep(inner->singleStep());
    };
    connect(inner, &QScrollBar::rangeChanged, this, copy_steps, Qt::QueuedConnection);
    connect(inner, &QAbstractSlider::actionTriggered, this, copy_steps);
    grid->addWidget(scrollbarlX, 1, 0, 1, 2);
    grid->addWidget(text_bottom, 0, 0);

    text_bottom2 = new Pane(60, 25, mono, Fram_text);
    text_bottom2->setObjectName(QStringLiteral("text_bottom2"));
    grid->addWidget(text_bottom2, 0, 1);
    text_bottom2->viewport()->installEventFilter(this);
    text_bottom2->hide();

    rightmenubar = new QMenu(root);
    rightmenubar->setObjectName(QStringLiteral("rightmenubar"));
    rightmenubar->setTearOffEnabled(false);
    text_bottom->viewport()->installEventFilter(this);

    // The first modification counts at once; after that the timer keeps the count fresh.
    // The timer only recounts when the content changed since the last count, so an idle
    // window costs next to nothing however much text it holds.
    connect(text_bottom->document(), &QTextDocument::contentsChanged, this,
            [this] { m_count_dirty = true; });
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = connect(text_bottom->document(), &QTextDocument::contentsChanged, this, [this, first] {
        disconnect(*first);
        update_word_count();
    });
    m_count_timer.start();
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root && event->type() == QEvent::Close) {
        emit mainWindowClosed();
        return false;
    }
    if (watched == root && (event->type() == QEvent::DragEnter ||
                            event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = local_files(drop->mimeData());
        if (paths.isEmpty())
            return false;
        drop->acceptProposedAction();
        if (event->type() == QEvent::Drop) {
            // After the drop has ended: a file manager waits for the drop's answer, and a
            // reading can take seconds.
            QTimer::singleShot(0, this, [this, paths] { import_dropped(paths); });
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        Pane* pane = nullptr;
        if (text_bottom && watched == text_bottom->viewport()) {
            pane = text_bottom;
        } else if (text_bottom2 && watched == text_bottom2->viewport()) {
            pane = text_bottom2;
        }
        if (pane) {
            rightKey(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), pane);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void App::show_wide_buttons(bool shown) {
    for (const char* name : {"bitmap20", "bitmap21", "bitmap22"}) {
        if (QToolButton* b = button(QString::fromLatin1(name))) {
            b->setVisible(shown);
        }
    }
}

void App::root_width_950() {
    root->setFixedSize(kWideSize);
    text_bottom2->show();
    show_wide_buttons(true);
    text_bottom2->empty();
}

void App::root_width_500() {
    root->setFixedSize(kNarrowSize);
    text_bottom2->hide();
    show_wide_buttons(false);
}

void App::clear_text() {
    root_width_500();
    text_bottom->empty();
}

}  // namespace kestrune
