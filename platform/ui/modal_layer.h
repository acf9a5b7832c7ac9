#pragma once
// The common part of bottom sheets and dialogs: a scrim over the whole window with a
// panel on it. Tapping the scrim or pressing Esc dismisses (no result); Enter presses
// the panel's main action, when it has one, else the focused choice; Tab stays inside
// the panel; focus goes back where it was when the layer closes.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "platform/async/future.h"
#include "platform/ui/overlay_host.h"

class QAbstractButton;

namespace ui {

using ModalResult = std::optional<QVariant>;

// Marks the button that Enter presses in the sheet or dialog holding it. A focused
// button still takes Enter itself, and a multi-line field keeps it for its new lines.
// Leave destructive actions unmarked: Enter then does nothing there.
void setMainAction(QAbstractButton* button);

class ModalLayer : public QWidget {
    Q_OBJECT
public:
    ~ModalLayer() override;

    // Completes once when the layer closes: the value it was finished with, or none
    // when it was dismissed.
    async::Future<ModalResult> result() const { return promise_.future(); }

    // Closes with that value.
    void finish(const QVariant& value);
    // Closes without a value.
    void dismiss();
    bool isFinished() const { return promise_.isCompleted(); }

    // Whether tapping the scrim dismisses (Esc always does unless escapeDismisses is off).
    void setBarrierDismissible(bool on) { barrierDismissible_ = on; }
    void setEscapeDismisses(bool on) { escapeDismisses_ = on; }

    QWidget* panel() const { return panel_; }
    // The shown, enabled button marked as the panel's main action, or nullptr.
    QAbstractButton* mainAction() const;

    // The open layer that holds w, or nullptr: content closes its sheet or dialog with
    // ModalLayer::containing(this)->finish(value).
    static ModalLayer* containing(const QWidget* w);

signals:
    void closed();

protected:
    ModalLayer(OverlayHost* host, OverlayHost::Layer layer, QWidget* panel);

    // Where the panel goes for the layer's current size.
    virtual QRect panelGeometry() const = 0;
    // Runs once the layer is shown; the default places the panel.
    virtual void animateIn();
    void placePanel();
    // Shows the layer and moves focus into it.
    void open();

    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    void close(ModalResult value);
    QWidget* firstFocusable() const;

    QPointer<OverlayHost> host_;
    OverlayHost::Layer layer_;
    QWidget* panel_;
    async::Promise<ModalResult> promise_;
    QPointer<QWidget> previousFocus_;
    bool barrierDismissible_ = true;
    bool escapeDismisses_ = true;
    bool pressedOutside_ = false;
};

}  // namespace ui
