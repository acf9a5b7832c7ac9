#pragma once
// How one zone's plan looks: view kind, floor (or the venue's photo), table material,
// chair style, what busy tables show and the evening light. Works on its own copy of
// the plan and reports every change at once as a whole new plan; closing needs no step.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/floor_plan/domain/floor_plan.h"
#include "platform/async/future.h"

class QVBoxLayout;

namespace ui {
class OverlayHost;
}

namespace tolv {

class PlanLookSheet : public QWidget {
    Q_OBJECT
public:
    PlanLookSheet(FloorPlan plan, QString zoneName, QWidget* parent = nullptr);

    const FloorPlan& plan() const { return plan_; }
    bool busy() const { return busy_; }
    // Photos still being read or compressed, the superseded ones included.
    int photosInFlight() const { return inFlight_; }
    // Where the photo file comes from: a file dialog by default; none when cancelled.
    void setFileChooser(std::function<std::optional<QString>()> choose);

    void setStyle(const PlanStyle& style);
    void pickPhoto();
    void removePhoto();
    // What a tap on the floor tile of that kind does.
    void chooseFloor(PlanFloorKind kind);
    // The number of columns of the floor grid at that width.
    static int floorColumns(double width);

    // How much of the window's height the sheet takes: it opens at 0.75 and its grip
    // drags it between the limits. followHeightOf keeps it so while the window resizes.
    static constexpr double kOpenHeightFraction = 0.75, kMinHeightFraction = 0.4, kMaxHeightFraction = 0.95;
    void followHeightOf(ui::OverlayHost* host);
    void setHeightFraction(double fraction);
    double heightFraction() const { return fraction_; }
    double windowHeight() const;

signals:
    void planChanged(const FloorPlan& plan);
    // A photo that could not be used, with the failure's text.
    void photoFailed(const QString& message);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void set(const FloorPlan& plan);
    void rebuild();
    void photoDone(int request, const QString& text, const QString& failure);

    FloorPlan plan_;
    QString zoneName_;
    bool busy_ = false;
    int photoRequest_ = 0;
    int inFlight_ = 0;  // a later choice wins over an earlier one still compressing
    std::function<std::optional<QString>()> choose_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    int builtColumns_ = 0;
    double fraction_ = kOpenHeightFraction;
    QPointer<QWidget> host_;
};

// The icon of a view kind's chip: a plain square, an "HD" badge, a box in perspective.
QString planViewGlyph(PlanViewKind kind);

// Opens the sheet; completes when it is closed. Every change went to onChange already.
async::Future<void> showPlanLookSheet(ui::OverlayHost* host, const FloorPlan& plan, const QString& zoneName,
                                      std::function<void(const FloorPlan&)> onChange);

}  // namespace tolv
