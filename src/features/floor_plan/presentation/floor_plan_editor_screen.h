#pragma once
// The full-page floor plan editor: the given zones one at a time, tabs flagging the
// changed ones, the canvas with its gestures, the side panel and "Save", which writes
// every changed zone in one batch. It starts only from plans that loaded: while they
// load it waits, and a failed load shows the error with Retry, so a save can never
// replace stored decor, look or photo with an empty plan.
#include <QPointer>
#include <optional>
#include <vector>

#include "features/floor_plan/application/plan_editor_session.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace ui {
class AppBar;
class CircularProgress;
class IconButton;
}  // namespace ui

namespace tolv {

class PlanEditorCanvas;
class PlanEditorPanel;

class FloorPlanEditorScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    enum class SaveState {
        idle,
        saving,   // the batch was handed over and is awaited
        pending,  // the wait ran out: not saved yet, its outcome still to come
    };

    FloorPlanEditorScreen(std::vector<Zone> zones, QString zoneId, QWidget* parent = nullptr);

    ui::AppBar* appBar() const { return bar_; }
    // None until the plans have loaded.
    const PlanEditorSession* session() const { return session_ ? &*session_ : nullptr; }
    SaveState saveState() const { return saveState_; }
    PlanEditorCanvas* canvas() const { return canvas_; }
    PlanEditorPanel* panel() const { return panel_; }
    QPushButton* saveButton() const { return save_; }
    // Whether the body is laid out beside (true) or below (false) the canvas.
    bool panelBeside() const;

    // Back navigation: closes at once without changes, else asks first.
    async::Future<void> requestBack();
    async::Future<void> save();
    async::Future<void> openLook();
    async::Future<void> autoArrange();
    void switchZone(const QString& zoneId);
    // Deletes the selected decor item; tables are never removed here.
    void deleteSelection();

signals:
    // The editor is done and about to leave the screen.
    void closed();

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent*) override;

private:
    // Shows what the session holds now: canvas, tabs and (when what it shows changed) the panel.
    void refresh();
    void rebuildTabs();
    void layoutBody();
    void showMessage(QWidget* w);
    void leave();
    void edit(const std::function<void(PlanEditorSession&)>& change);
    void showBar(const QString& text, const QColor& background);

    std::vector<Zone> zones_;
    QString zoneId_;
    std::optional<PlanEditorSession> session_;
    SaveState saveState_ = SaveState::idle;
    bool leaving_ = false;

    ui::AppBar* bar_;
    ui::IconButton* look_;
    QPushButton* save_;
    ui::CircularProgress* saveSpinner_;
    QString saveLook_;  // what the Save button was last styled for
    QWidget* pendingNote_;
    QStackedLayout* stack_;
    QWidget* editor_;
    QWidget* message_ = nullptr;
    QScrollArea* tabs_;
    QString builtTabs_;
    QBoxLayout* body_;
    PlanEditorCanvas* canvas_;
    QScrollArea* panelScroll_;
    PlanEditorPanel* panel_;
};

}  // namespace tolv
