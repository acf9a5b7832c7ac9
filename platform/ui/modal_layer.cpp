#include "platform/ui/modal_layer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCheckBox>
#include <QPainter>

#include "platform/ui/theme.h"

namespace ui {

namespace {
constexpr char kMainAction[] = "mainAction";
}

void setMainAction(QAbstractButton* button) { button->setProperty(kMainAction, true); }

QAbstractButton* ModalLayer::mainAction() const {
    for (QAbstractButton* b : panel_->findChildren<QAbstractButton*>())
        if (b->property(kMainAction).toBool() && b->isVisibleTo(panel_) && b->isEnabled()) return b;
    return nullptr;
}

ModalLayer::ModalLayer(OverlayHost* host, OverlayHost::Layer layer, QWidget* panel)
    : QWidget(nullptr), host_(host), layer_(layer), panel_(panel) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    panel_->setParent(this);
    panel_->setFocusPolicy(Qt::ClickFocus);
}

ModalLayer::~ModalLayer() {
    // A layer destroyed with its window still answers whoever waits for it.
    promise_.setValue(ModalResult{});
}

ModalLayer* ModalLayer::containing(const QWidget* w) {
    for (QWidget* cur = w ? w->parentWidget() : nullptr; cur; cur = cur->parentWidget())
        if (auto* layer = qobject_cast<ModalLayer*>(cur)) return layer;
    return nullptr;
}

void ModalLayer::finish(const QVariant& value) { close(value); }
void ModalLayer::dismiss() { close(std::nullopt); }

void ModalLayer::close(ModalResult value) {
    if (promise_.isCompleted()) return;
    hide();
    if (previousFocus_ && previousFocus_->isVisible()) previousFocus_->setFocus(Qt::OtherFocusReason);
    promise_.setValue(std::move(value));
    emit closed();
    deleteLater();
}

void ModalLayer::open() {
    previousFocus_ = QApplication::focusWidget();
    if (!host_) {  // the window went away before the layer could open
        dismiss();
        return;
    }
    // Joined to the host only now, when the subclass is complete and can place its panel.
    host_->addLayer(this, layer_, /*fill=*/true);
    show();  // the host stacks it: above older layers, below the top layer
    animateIn();
    // Where the first stop is a mere button, the main action takes the focus: Enter then
    // applies rather than pressing, say, "Cancel". A destructive button never starts
    // focused, so a stray Enter cannot press it.
    QWidget* first = firstFocusable();
    if (QAbstractButton* main = mainAction(); main && qobject_cast<QAbstractButton*>(first)) first = main;
    if (first && first->property("tone").toString() == QLatin1String("error")) first = nullptr;
    if (first)
        first->setFocus(Qt::PopupFocusReason);
    else
        panel_->setFocus(Qt::PopupFocusReason);
}

void ModalLayer::animateIn() { placePanel(); }

void ModalLayer::placePanel() { panel_->setGeometry(panelGeometry()); }

QWidget* ModalLayer::firstFocusable() const {
    for (QWidget* w = panel_->nextInFocusChain(); w && w != panel_; w = w->nextInFocusChain()) {
        if (!panel_->isAncestorOf(w)) continue;
        if (w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus)) return w;
    }
    return nullptr;
}

bool ModalLayer::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    for (QWidget* w = panel_->nextInFocusChain(); w && w != panel_; w = w->nextInFocusChain())
        if (panel_->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(panel_) && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    if (chain.isEmpty()) return true;
    const int at = chain.indexOf(QApplication::focusWidget());
    int to;
    if (at < 0)
        to = next ? 0 : int(chain.size()) - 1;
    else
        to = (at + (next ? 1 : -1) + int(chain.size())) % int(chain.size());
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), currentMetrics().scrim);
}

void ModalLayer::mousePressEvent(QMouseEvent* e) {
    pressedOutside_ = !panel_->geometry().contains(e->position().toPoint());
    e->accept();
}

void ModalLayer::mouseReleaseEvent(QMouseEvent* e) {
    const bool outside = !panel_->geometry().contains(e->position().toPoint());
    if (pressedOutside_ && outside && barrierDismissible_) dismiss();
    pressedOutside_ = false;
    e->accept();
}

void ModalLayer::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && escapeDismisses_) {
        dismiss();
        return;
    }
    // Enter that no field or button of the panel took: the main action, else the focused
    // choice (a radio entry, a plain button), as Space would press it.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !isFinished()) {
        QAbstractButton* target = mainAction();
        // A check box is a setting, not a choice: Enter leaves it alone.
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (!target && focused && panel_->isAncestorOf(focused) && !qobject_cast<QCheckBox*>(focused)) target = focused;
        if (target) target->click();
        e->accept();
        return;
    }
    // Keys the panel does not use stop here rather than reaching the page.
    e->accept();
}

bool ModalLayer::event(QEvent* e) {
    // While the layer is open the page's keyboard shortcuts stay quiet: keys go to the
    // panel's focused control instead.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void ModalLayer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placePanel();
}

}  // namespace ui
