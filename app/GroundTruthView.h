#pragma once

#include "CameraView.h"
#include "CaptureSource.h"
#include "ImageCompare.h"
#include "ReferenceRenderer.h"

#include <QDomDocument>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class HeatMapLegend;
class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPrismoWidget;
class QStatusBar;
class QTimer;

// The ground truth beside the light field: the View menu's "Ground Truth" (T)
// shows the picture traced straight from the model for the current pose, and
// "Difference Heat Map" (D) how the light field's view differs from it, with the
// figures in the status bar and a colour legend over the view. Tracing runs on the CPU in the
// background once the pose has settled; the picture is kept until the pose or the image set
// changes. "A/B Wipe" (W) shows the light field's view left of a divider and the truth right of it;
// the divider is dragged across the view to compare detail. The entries are disabled while the
// shown light field has no capture record.
class GroundTruthView : public QObject {
    Q_OBJECT
public:
    enum class Mode { LightField, Truth, HeatMap, Wipe };

    // The entries go into `viewMenu` before `before` (at the end when null),
    // with `window` as their parent; the picture lies over `viewer`, the status
    // in `statusBar`. `grabPicture` gives the view as saved, for the heat map.
    GroundTruthView(QWidget* window, QPrismoWidget* viewer, QMenu* viewMenu, QAction* before,
                    QStatusBar* statusBar, std::function<QImage()> grabPicture);
    ~GroundTruthView() override;

    // The scene now shown; its capture record, if any, makes both entries available.
    void setScene(const QDomDocument& shown, const QString& shownFile);
    bool available() const { return m_source.has_value(); }
    const std::optional<CaptureSource>& source() const { return m_source; }

    Mode mode() const { return m_mode; }
    QAction* truthAction() const { return m_truthAction; }
    QAction* heatMapAction() const { return m_heatAction; }
    QAction* wipeAction() const { return m_wipeAction; }
    // Where the wipe divides the view, as a share of its width from the left.
    double wipePosition() const { return m_wipeAt; }
    void setWipePosition(double share);
    // The wipe's picture: `lightField` left of column round(share × width), `truth`
    // from there on (the light field's view scaled to the truth's size).
    static QImage wipe(const QImage& lightField, const QImage& truth, double share);

    // The reference and the comparison of the current pose, once traced (null before).
    QImage reference() const { return m_reference; }
    QImage heatMap() const { return m_heat; }
    const ImageComparison& comparison() const { return m_comparison; }
    bool tracing() const { return m_job != nullptr; }
    QString statusText() const;
    // The image set the viewer draws: the animation's frame, else 0.
    int imageSetShown() const;

    // A key of an entry that is not available: says why in the status bar.
    bool handleUnavailableKey(QKeyEvent* event);

    // PSNR over all pixels and over the object, and the silhouette agreement.
    static QString figures(const ImageComparison& comparison);

signals:
    // A traced reference (and its comparison) is shown, or tracing failed.
    void referenceReady();

private:
    struct Job;
    struct Pose {
        CameraView camera;
        int imageSet = 0;
        bool operator==(const Pose& other) const;
    };

    void setMode(Mode mode);
    Pose currentPose() const;
    void viewChanged();
    void startTracing();
    void pollJob();
    void compareWithView();
    void show();
    // Takes the picture off the view, uncovering what GL draws.
    void hidePicture();
    void setStatus(const QString& text);
    void stopJob();

    QPrismoWidget* m_viewer;
    QStatusBar* m_statusBar;
    std::function<QImage()> m_grabPicture;
    QAction* m_truthAction = nullptr;
    QAction* m_heatAction = nullptr;
    QAction* m_wipeAction = nullptr;
    QWidget* m_divider = nullptr;      // the wipe's handle, over the picture
    HeatMapLegend* m_legend = nullptr; // the heat map's colours, over the picture
    double m_wipeAt = 0.5;
    QImage m_viewShot;           // the light field's view that m_comparison compared
    QLabel* m_picture = nullptr; // over the viewer, showing the reference or the heat map
    QLabel* m_status = nullptr;  // in the status bar
    QTimer* m_settle = nullptr;  // tracing starts once the pose has rested this long
    QTimer* m_poll = nullptr;

    Mode m_mode = Mode::LightField;
    std::optional<CaptureSource> m_source;
    std::shared_ptr<const ReferenceScene> m_scene; // loaded on first use
    std::unique_ptr<Job> m_job;
    std::optional<Pose> m_referencePose; // the pose m_reference shows
    QImage m_reference, m_heat;
    ImageComparison m_comparison;
    bool m_compared = false;
    bool m_grabbing = false;
    QString m_error;
};
