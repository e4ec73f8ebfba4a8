/*
 * Lays a picture traced from the model over the light field view: the truth alone, a heat map of
 * the differences, or both pictures split by a divider. Each drawn frame reaches viewChanged(),
 * which hides an outdated picture and restarts the settle timer; its timeout starts one worker
 * thread, the poll timer collects the result, and show() puts it on screen. m_referencePose tells
 * which pose the stored reference or error belongs to, and m_compared whether that reference has
 * been compared with the view. There is at most one job at a time, and widgets are touched only on
 * the window's thread.
 */
#include "GroundTruthView.h"

#include "ExceptionMessage.h"
#include "HeatMapLegend.h"
#include "QPrismoWidget.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
constexpr int kSettleMs = 250; // a pose held this long is traced
constexpr int kPollMs = 100;

constexpr int kDividerWidth = 9; // the grip around the one-pixel line

// The wipe's divider: a line with a grip, dragged sideways.
class WipeDivider : public QWidget {
public:
    WipeDivider(QWidget* parent, std::function<void(int)> dragged)
        : QWidget(parent), m_dragged(std::move(dragged)) {
        setObjectName(QStringLiteral("wipeDivider"));
        setCursor(Qt::SplitHCursor);
        setToolTip(QStringLiteral("Light field on the left, ground truth on the right: drag"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // With a width of 9 the middle is column 4: the white line is drawn there, over a dark
        // band covering columns 3 to 5 that keeps it visible on bright pictures.
        const int mid = width() / 2;
        p.fillRect(mid - 1, 0, 3, height(), QColor(0, 0, 0, 140));
        p.fillRect(mid, 0, 1, height(), Qt::white);
        const int gripTop = height() / 2 - 16;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 160), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, gripTop + 0.5, width() - 1, 32), 3, 3);
    }
    void mousePressEvent(QMouseEvent* event) override { drag(event); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) drag(event);
    }

private:
    void drag(QMouseEvent* event) {
        event->accept();
        // The divider moves while it is dragged, so its own coordinates shift under the cursor;
        // the parent's stay put.
        m_dragged(mapToParent(event->position().toPoint()).x());
    }
    std::function<void(int)> m_dragged;
};

// Equal pictures have an infinite PSNR, which gets a fixed spelling instead of a number.
QString decibels(double psnr) {
    return std::isinf(psnr) ? QStringLiteral("inf dB")
                            : QStringLiteral("%1 dB").arg(psnr, 0, 'f', 2);
}
} // namespace

// One tracing in the background. The worker owns nothing of the window's: it
// works on its copies and sets `done` last.
struct GroundTruthView::Job {
    Pose pose;
    ReferenceRenderer::Progress progress;
    std::shared_ptr<const ReferenceScene> scene; // given, or loaded by the worker
    QImage image;
    QString error;
    // The window's thread reads the image, the error and the scene only after joining the thread;
    // until then it looks at `done` and the progress alone.
    std::atomic<bool> done{false};
    std::thread thread;
};

// A resized view or another image set needs a new tracing just as a turned camera does.
bool GroundTruthView::Pose::operator==(const Pose& other) const {
    return camera.modelview == other.camera.modelview &&
           camera.projection == other.camera.projection && camera.width == other.camera.width &&
           camera.height == other.camera.height && imageSet == other.imageSet;
}

GroundTruthView::GroundTruthView(QWidget* window, QPrismoWidget* viewer, QMenu* viewMenu,
                                 QAction* before, QStatusBar* statusBar,
                                 std::function<QImage()> grabPicture)
    : QObject(window), m_viewer(viewer), m_statusBar(statusBar),
      m_grabPicture(std::move(grabPicture)) {
    m_truthAction = new QAction(QStringLiteral("&Ground Truth"), window);
    m_truthAction->setShortcut(QKeySequence(Qt::Key_T));
    m_heatAction = new QAction(QStringLiteral("Difference &Heat Map"), window);
    m_heatAction->setShortcut(QKeySequence(Qt::Key_D));
    m_wipeAction = new QAction(QStringLiteral("A/B &Wipe"), window);
    m_wipeAction->setShortcut(QKeySequence(Qt::Key_W));
    for (QAction* action : {m_truthAction, m_heatAction, m_wipeAction}) {
        action->setCheckable(true);
        // They stay disabled until setScene() has a light field with a capture record.
        action->setEnabled(false);
    }
    connect(m_truthAction, &QAction::toggled, this,
            [this](bool on) { setMode(on ? Mode::Truth : Mode::LightField); });
    connect(m_heatAction, &QAction::toggled, this,
            [this](bool on) { setMode(on ? Mode::HeatMap : Mode::LightField); });
    connect(m_wipeAction, &QAction::toggled, this,
            [this](bool on) { setMode(on ? Mode::Wipe : Mode::LightField); });
    // In the View menu, in a group of their own.
    if (viewMenu) {
        viewMenu->insertActions(before, {m_truthAction, m_heatAction, m_wipeAction});
        viewMenu->insertSeparator(m_truthAction);
    }

    m_picture = new QLabel(viewer);
    m_picture->setObjectName(QStringLiteral("groundTruthPicture"));
    m_picture->setScaledContents(true);
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents); // the view still turns
    m_picture->hide();
    // The position is kept as a share of the width, not in pixels, so it still fits after the
    // viewer is resized.
    m_divider = new WipeDivider(viewer, [this](int x) {
        if (m_viewer->width() > 0) setWipePosition(double(x) / m_viewer->width());
    });
    m_divider->hide();
    m_legend = new HeatMapLegend(viewer);
    m_status = new QLabel(window);
    m_status->setObjectName(QStringLiteral("groundTruthStatus"));
    statusBar->addPermanentWidget(m_status);

    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &GroundTruthView::startTracing);
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &GroundTruthView::pollJob);
    connect(viewer, &ZymGLFrame::frameDrawn, this, &GroundTruthView::viewChanged);
}

GroundTruthView::~GroundTruthView() {
    // Destroying a std::thread that is still joinable ends the program, and the worker writes into
    // the job, so it has to be joined before the members go.
    stopJob();
}

void GroundTruthView::setScene(const QDomDocument& shown, const QString& shownFile) {
    // Must come before the reset below: stopJob() may store the scene the worker loaded, which
    // belongs to the light field being replaced.
    stopJob();
    m_scene.reset();
    m_referencePose.reset();
    m_reference = m_heat = QImage();
    m_source = shown.isNull() ? std::nullopt : CaptureSource::find(shown, shownFile);
    m_truthAction->setEnabled(available());
    m_heatAction->setEnabled(available());
    m_wipeAction->setEnabled(available());
    setMode(Mode::LightField);
}

void GroundTruthView::setMode(Mode mode) {
    {
        // Unblocked, unchecking the entry of the mode being left would emit toggled(false) and
        // throw the view back to the light field.
        const QSignalBlocker truth(m_truthAction), heat(m_heatAction), wipe(m_wipeAction);
        m_truthAction->setChecked(mode == Mode::Truth);
        m_heatAction->setChecked(mode == Mode::HeatMap);
        m_wipeAction->setChecked(mode == Mode::Wipe);
    }
    m_mode = available() ? mode : Mode::LightField;
    if (!m_error.isEmpty()) { // tried again when asked again
        m_error.clear();
        m_referencePose.reset();
    }
    if (m_mode == Mode::LightField) {
        // The job is only told to stop, not waited for, so the window stays responsive; pollJob()
        // joins it later.
        if (m_job) m_job->progress.cancelled = true;
        m_settle->stop();
        show();
        return;
    }
    // The user asked for the picture, so tracing starts without the settling delay that follows a
    // moving view.
    startTracing();
}

int GroundTruthView::imageSetShown() const {
    return m_viewer->state().imageSetShown();
}

GroundTruthView::Pose GroundTruthView::currentPose() const {
    return {m_viewer->cameraView(), imageSetShown()};
}

void GroundTruthView::hidePicture() {
    m_picture->hide();
    m_divider->hide();
    m_legend->hide();
    m_viewer->setViewCovered(false);
}

void GroundTruthView::viewChanged() {
    if (m_grabbing || m_mode == Mode::LightField) return;
    const Pose pose = currentPose();
    // Frames are also drawn when nothing moved. The picture for this pose is still right and is
    // shown again only if it had been hidden.
    if (m_referencePose && *m_referencePose == pose) {
        if (m_picture->isHidden()) show();
        return;
    }
    hidePicture();
    // A running job for this very pose is left to finish; a cancelled one cannot deliver and is
    // replaced.
    if (m_job && m_job->pose == pose && !m_job->progress.cancelled) return;
    if (m_job) m_job->progress.cancelled = true; // pollJob starts the new pose's
    // Starting a running timer begins its interval anew, so a view that keeps moving is not traced
    // until it has rested.
    m_settle->start();
    setStatus(QStringLiteral("Ground truth: waiting for the view to rest"));
}

// Called on a change of mode, when the view has settled and when a job has ended, so it checks for
// itself whether there is anything to trace.
void GroundTruthView::startTracing() {
    if (m_mode == Mode::LightField || !m_source) return;
    if (m_job) return; // a cancelled one ends first; pollJob comes back here
    const Pose pose = currentPose();
    if (m_referencePose && *m_referencePose == pose) {
        show();
        return;
    }
    m_job = std::make_unique<Job>();
    m_job->pose = pose;
    // Empty for the first job, whose worker loads the scene; pollJob() or stopJob() keeps it, and
    // later jobs skip the loading.
    m_job->scene = m_scene;
    Job* job = m_job.get();
    const CaptureSource source = *m_source;
    job->thread = std::thread([job, source] {
        // An exception leaving a thread's function would end the program, so a failure is caught
        // as text and carried over in the job.
        const auto failure = failureMessage([&] {
            if (!job->scene) job->scene = source.loadScene();
            job->image =
                source.trace(*job->scene, job->pose.camera, job->pose.imageSet, &job->progress);
        });
        if (failure) job->error = *failure;
        job->done = true;
    });
    m_poll->start();
    setStatus(QStringLiteral("Tracing the ground truth…"));
}

void GroundTruthView::pollJob() {
    if (!m_job) {
        m_poll->stop();
        return;
    }
    if (!m_job->done) {
        // The height is the divisor, hence the test: 120 of 480 rows done shows as 25 %.
        if (!m_job->progress.cancelled && m_job->pose.camera.height > 0)
            setStatus(QStringLiteral("Tracing the ground truth… %1 %")
                          .arg(100 * m_job->progress.rowsDone / m_job->pose.camera.height));
        return;
    }
    m_poll->stop();
    m_job->thread.join();
    // Taken out of m_job first, because startTracing() returns at once while m_job is set.
    const std::unique_ptr<Job> job = std::move(m_job);
    // Kept even when the job was cancelled, as loading the scene again would cost the next job
    // time.
    if (job->scene) m_scene = job->scene;
    // The view may have moved on while the worker finished, and its picture is then of no use. If
    // the settle timer runs, its timeout starts the next tracing; otherwise that happens right
    // here, or not at all in the light field mode.
    if (job->progress.cancelled || !(job->pose == currentPose())) {
        if (!m_settle->isActive()) startTracing();
        return;
    }
    if (!job->error.isEmpty()) {
        // Kept for the pose like a picture, so that repaints do not trace again.
        m_error = job->error;
        m_reference = QImage();
        m_referencePose = job->pose;
        show();
        emit referenceReady();
        return;
    }
    m_error.clear();
    m_reference = job->image;
    m_referencePose = job->pose;
    // The heat map and the view shot belong to the previous reference. They are made again by
    // show(), and only in a mode that needs them.
    m_compared = false;
    show();
    emit referenceReady();
}

void GroundTruthView::compareWithView() {
    // Set before the attempt, so a comparison that fails is not repeated at every redraw.
    m_compared = true;
    m_grabbing = true; // the grab draws a frame: not a change of the view
    const QImage view = m_grabPicture();
    m_grabbing = false;
    // The wipe draws from this copy, so moving the divider needs neither a new frame nor a new
    // tracing.
    m_viewShot = view;
    const auto failure = failureMessage([&] {
        m_comparison = ImageCompare::compare(view, m_reference, m_source->background());
        m_heat = ImageCompare::heatMap(m_comparison.difference);
    });
    if (failure) {
        m_error = QStringLiteral("cannot compare: %1").arg(*failure);
        m_heat = QImage();
    }
}

// The one place that decides what lies over the viewer; it may be called in any mode and at any
// time. Without a picture that matches the current pose it uncovers the light field and shows the
// error, if there is one.
void GroundTruthView::show() {
    const bool current = m_referencePose && *m_referencePose == currentPose();
    if ((m_mode == Mode::HeatMap || m_mode == Mode::Wipe) && current && !m_compared)
        compareWithView();
    const QImage wiped =
        m_mode == Mode::Wipe && current && !m_reference.isNull() && !m_viewShot.isNull()
            ? wipe(m_viewShot, m_reference, m_wipeAt)
            : QImage();
    const QImage& shown = m_mode == Mode::Truth  ? m_reference
                          : m_mode == Mode::Wipe ? wiped
                                                 : m_heat;
    if (m_mode == Mode::LightField || !m_error.isEmpty() || !current || shown.isNull()) {
        hidePicture();
        setStatus(m_error.isEmpty() || m_mode == Mode::LightField
                      ? QString()
                      : QStringLiteral("Ground truth: %1").arg(m_error));
        return;
    }
    m_picture->setPixmap(QPixmap::fromImage(shown));
    m_picture->setGeometry(m_viewer->rect());
    // Puts the picture below the viewer's other child widgets, which stay visible on top of it,
    // yet still above what the viewer itself draws.
    m_picture->lower();
    m_picture->show();
    // hidePicture() takes this back; the two have to stay paired.
    m_viewer->setViewCovered(true);
    if (m_mode == Mode::Wipe) {
        // At a share of 0.5 and a width of 800, x is 400 and the divider starts at 396, so its
        // white line, in its column 4, falls exactly on pixel 400.
        const int x = int(std::lround(m_wipeAt * m_viewer->width()));
        m_divider->setGeometry(x - kDividerWidth / 2, 0, kDividerWidth, m_viewer->height());
        m_divider->show();
        m_divider->raise();
    } else {
        m_divider->hide();
    }
    if (m_mode == Mode::HeatMap)
        m_legend->showOverViewer();
    else
        m_legend->hide();
    setStatus(m_mode == Mode::Truth ? QStringLiteral("Ground truth")
              : m_mode == Mode::Wipe
                  ? QStringLiteral("Light field | ground truth: drag the divider")
                  : QStringLiteral("Difference: %1").arg(figures(m_comparison)));
}

void GroundTruthView::setWipePosition(double share) {
    // Drags that leave the viewer stop at its edges. The share is stored in every mode and used
    // when the wipe is next shown.
    m_wipeAt = std::clamp(share, 0.0, 1.0);
    if (m_mode == Mode::Wipe) show();
}

QImage GroundTruthView::wipe(const QImage& lightField, const QImage& truth, double share) {
    QImage out = truth.convertToFormat(QImage::Format_RGB32);
    // The result has the size of the reference; a light field picture of another size is stretched
    // to it so that both halves line up.
    const QImage left =
        (lightField.size() == truth.size()
             ? lightField
             : lightField.scaled(truth.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
            .convertToFormat(QImage::Format_RGB32);
    // A share of 0.25 on 640 pixels gives 160: columns 0 to 159 come from the light field, the
    // rest from the reference.
    const int split = int(std::lround(std::clamp(share, 0.0, 1.0) * out.width()));
    if (split == 0) return out; // an empty source rectangle would draw the whole image
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), left, QRect(0, 0, split, out.height()));
    return out;
}

QString GroundTruthView::statusText() const {
    return m_status->text();
}

void GroundTruthView::setStatus(const QString& text) {
    m_status->setText(text);
}

// Unlike a change of mode, this waits for the worker, so no thread uses the job or its scene once
// it returns. Without a job it does nothing.
void GroundTruthView::stopJob() {
    if (!m_job) return;
    m_job->progress.cancelled = true;
    m_job->thread.join();
    if (m_job->scene) m_scene = m_job->scene;
    m_job.reset();
    m_poll->stop();
}

// A disabled action does not react to its shortcut, so the keys T, D and W would seem dead; this
// explains why for eight seconds. True means the key was dealt with; with a modifier held or a
// record present it is left alone.
bool GroundTruthView::handleUnavailableKey(QKeyEvent* event) {
    if (available() || event->modifiers() != Qt::NoModifier ||
        (event->key() != Qt::Key_T && event->key() != Qt::Key_D && event->key() != Qt::Key_W))
        return false;
    m_statusBar->showMessage(
        QStringLiteral("No ground truth: the light field shown has no capture record (one made "
                       "by lfkit make from a model or the demo scene has)"),
        8000);
    return true;
}

// The silhouette figure is a share: 0.9987 is printed as 99.87 %. The window's status and the
// command line both use this text, so they read the same.
QString GroundTruthView::figures(const ImageComparison& comparison) {
    return QStringLiteral("PSNR %1, object %2, silhouette agreement %3 %")
        .arg(decibels(comparison.psnr), decibels(comparison.objectPsnr))
        .arg(100.0 * comparison.silhouette, 0, 'f', 2);
}
