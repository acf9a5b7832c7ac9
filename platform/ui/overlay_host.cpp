/*
 * Keeps a transparent widget over a root widget and stacks sheets, dialogs, bars and top widgets
 * in it. Each widget taken in by addLayer() carries its layer and fill flag as dynamic properties,
 * which the stacking, lookup and resize code reads back from the host's children, so there is no
 * separate list to keep in step. Event filters on the root and on the layer widgets report changes
 * of size, position and visibility. These lead to updateMask(), which limits the host to the area
 * its visible widgets cover and hides it when there is none.
 */
#include "platform/ui/overlay_host.h"

#include <QChildEvent>
#include <QEvent>
#include <QTimer>

#include "platform/ui/modal_layer.h"
#include "platform/ui/transient_bar.h"

namespace ui {

namespace {

constexpr const char* kLayerProperty = "ui_overlayLayer";
constexpr const char* kFillProperty = "ui_overlayFill";

// Hosts in order of installation. The entries turn null when a host is destroyed, and primary()
// drops those before it takes the first.
QList<QPointer<OverlayHost>>& hosts() {
    static QList<QPointer<OverlayHost>> list;
    return list;
}

// Returns -1 for a child that addLayer() never took in; 0 would not do, as it is the Sheet layer.
int layerOf(const QWidget* w) {
    const QVariant v = w->property(kLayerProperty);
    return v.isValid() ? v.toInt() : -1;
}

}  // namespace

OverlayHost::OverlayHost(QWidget* root) : QWidget(root) {
    setObjectName(QStringLiteral("ui_overlayHost"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(root->rect());
    root->installEventFilter(this);
    hide();  // shown while it holds something
}

OverlayHost* OverlayHost::install(QWidget* root) {
    if (!root) return nullptr;
    for (QObject* child : root->children())
        if (auto* existing = qobject_cast<OverlayHost*>(child)) return existing;
    auto* host = new OverlayHost(root);
    hosts().append(host);
    return host;
}

OverlayHost* OverlayHost::of(const QWidget* w) {
    if (!w) return nullptr;
    // At each step up, both the widget itself and its children are checked: content inside a layer
    // meets the host as an ancestor, while a page meets it as a child of the shared root.
    for (const QWidget* cur = w; cur; cur = cur->parentWidget()) {
        if (auto* host = qobject_cast<OverlayHost*>(const_cast<QWidget*>(cur))) return host;
        for (QObject* child : cur->children())
            if (auto* host = qobject_cast<OverlayHost*>(child)) return host;
    }
    return nullptr;
}

OverlayHost* OverlayHost::primary() {
    auto& list = hosts();
    list.removeAll(nullptr);
    return list.isEmpty() ? nullptr : list.first().data();
}

// May be called again to move a widget to another layer: the properties are overwritten, and Qt
// does not install the same filter twice. Reparenting hides a widget, so the caller shows it
// afterwards, and that event updates the mask.
void OverlayHost::addLayer(QWidget* w, Layer layer, bool fill) {
    w->setProperty(kLayerProperty, static_cast<int>(layer));
    w->setProperty(kFillProperty, fill);
    if (w->parentWidget() != this) w->setParent(this);
    if (fill) w->setGeometry(rect());
    w->installEventFilter(this);
    restack();
    updateMask();
}

QList<QWidget*> OverlayHost::layerWidgets() const {
    QList<QWidget*> out;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && layerOf(w) >= 0) out.append(w);
    }
    return out;
}

// The last match wins, which is the topmost bar; one that is already closing does not count.
TransientBar* OverlayHost::currentBar() const {
    TransientBar* bar = nullptr;
    for (QWidget* w : layerWidgets())
        if (auto* b = qobject_cast<TransientBar*>(w); b && !b->isClosing()) bar = b;
    return bar;
}

// A finished modal remains a child until its deferred deletion, so it is filtered out here.
QList<ModalLayer*> OverlayHost::modals() const {
    QList<ModalLayer*> out;
    for (QWidget* w : layerWidgets())
        if (auto* m = qobject_cast<ModalLayer*>(w); m && !m->isFinished()) out.append(m);
    return out;
}

void OverlayHost::restack() {
    // children() is in stacking order; raise each layer's widgets in turn.
    QList<QWidget*> widgets = layerWidgets();
    // The sort must be stable to keep the newest on top within a layer: Top, SheetA, Dialog,
    // SheetB becomes SheetA, SheetB, Dialog, Top.
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const QWidget* a, const QWidget* b) { return layerOf(a) < layerOf(b); });
    for (QWidget* w : widgets) w->raise();
}

void OverlayHost::updateMask() {
    maskPending_ = false;
    QRegion region;
    for (QWidget* w : layerWidgets()) {
        // isHidden() rather than !isVisible(): while the host is hidden none of its children is
        // visible, and it would never show itself again.
        if (w->isHidden()) continue;
        const QRegion own = w->mask().isEmpty() ? QRegion(w->rect()) : w->mask();
        region += own.translated(w->pos());
    }
    region &= QRegion(rect());
    // An empty region means "no mask" to Qt and would leave the whole host catching the pointer,
    // so the host is hidden instead.
    if (region.isEmpty()) {
        clearMask();
        hide();
        return;
    }
    if (region == QRegion(rect()))
        clearMask();
    else
        setMask(region);
    if (isHidden()) show();
    raise();
}

void OverlayHost::scheduleMaskUpdate() {
    // Several moves in one turn of the event loop share one update. A direct updateMask() in
    // between clears the flag, and the queued call then does nothing.
    if (maskPending_) return;
    maskPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (maskPending_) updateMask();
    });
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        switch (event->type()) {
            case QEvent::Resize:
                setGeometry(root()->rect());
                break;
            case QEvent::ChildAdded:
                // A page added to the root after the host must still lie beneath it.
                if (static_cast<QChildEvent*>(event)->child() != this && !isHidden()) {
                    raise();
                    // Raised a second time once the code that added the child has run, in case it
                    // changed the stacking itself.
                    QTimer::singleShot(0, this, [this] {
                        if (!isHidden()) raise();
                    });
                }
                break;
            default:
                break;
        }
        // The filter only watches; returning false lets the event reach its receiver.
        return false;
    }
    if (watched->parent() == this) {
        switch (event->type()) {
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::Move:
            case QEvent::Resize:
                // Showing and hiding apply at once, so the pointer never hits a stale
                // region; the *ToParent events come even while the host itself is hidden.
                if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
                    updateMask();
                else
                    scheduleMaskUpdate();
                break;
            default:
                break;
        }
    }
    return false;
}

void OverlayHost::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // The removed widget's area must be given up, or the host would go on catching the pointer
    // there.
    if (event->type() == QEvent::ChildRemoved) scheduleMaskUpdate();
}

void OverlayHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* w : layerWidgets()) {
        if (w->property(kFillProperty).toBool()) w->setGeometry(rect());
        if (auto* bar = qobject_cast<TransientBar*>(w)) bar->reposition();
    }
    // The mask was cut to the old size, so it is rebuilt after the layers have been moved.
    updateMask();
}

}  // namespace ui
