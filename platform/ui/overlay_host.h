#pragma once
// The layer above a window's pages: transient bars, bottom sheets and dialogs are
// ordinary child widgets of it, never native windows, so that something placed on the
// top layer (the update overlay) stays above all of them. Where nothing is shown the
// host lets the pointer through to the page beneath.
#include <QPointer>
#include <QWidget>

namespace ui {

class TransientBar;
class ModalLayer;

class OverlayHost : public QWidget {
    Q_OBJECT
public:
    // Stacking order, bottom to top; within one layer the newest is on top.
    enum class Layer { Sheet = 0, Dialog = 1, Bar = 2, Top = 3 };

    // Creates the host over root: it keeps root's size and stays above root's other
    // children. One host per root; a second call returns the first.
    static OverlayHost* install(QWidget* root);
    // The host of w's window, or nullptr.
    static OverlayHost* of(const QWidget* w);
    // The first host installed that still exists (the main window's), or nullptr.
    static OverlayHost* primary();

    QWidget* root() const { return parentWidget(); }

    // Takes w into the layer. fill: w is kept the size of the host. A widget that only
    // partly covers the host can set a mask; the pointer passes through elsewhere.
    void addLayer(QWidget* w, Layer layer, bool fill = false);
    void addTopLayer(QWidget* w, bool fill = true) { addLayer(w, Layer::Top, fill); }

    TransientBar* currentBar() const;
    // Open sheets and dialogs, bottom to top.
    QList<ModalLayer*> modals() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit OverlayHost(QWidget* root);
    void restack();
    void updateMask();
    void scheduleMaskUpdate();
    QList<QWidget*> layerWidgets() const;

    bool maskPending_ = false;
};

}  // namespace ui
