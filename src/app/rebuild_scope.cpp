/*
 * Turns a changed language or theme value into one posted walk over the widgets below. setValue()
 * stores the value and calls scheduleWalk(), which defers the work to the event loop; walk() then
 * goes down the tree, scheduling rebuilds and repaints.
 */
#include "app/rebuild_scope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

#include "platform/async/event_loop.h"
#include "platform/async/while_alive.h"
#include "platform/state/consumer_widget.h"

namespace tolv {

RebuildScope::RebuildScope(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void RebuildScope::setChild(QWidget* child) {
    if (child_ == child) return;
    if (child_) child_->deleteLater();
    child_ = child;
    if (child_) layout()->addWidget(child_);
}

void RebuildScope::scheduleWalk(bool languageChange) {
    // Further requests join the walk already waiting. Dropping their flag loses nothing, since
    // each subclass here passes the same one every time.
    if (pending_) return;
    pending_ = true;
    async::post(async::whileAlive(this, [this, languageChange] {
        // Cleared before the walk, so a change made while it runs can post another.
        pending_ = false;
        ++walks_;
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w) continue;
            // Qt hands a LanguageChange on to every child itself.
            if (languageChange) {
                QEvent e(QEvent::LanguageChange);
                QCoreApplication::sendEvent(w, &e);
            }
            walk(w);
        }
    }));
}

void RebuildScope::walk(QWidget* w) {
    // Plain widgets have no rebuild to schedule, but the walk still goes through them to reach
    // consumers nested deeper.
    if (auto* consumer = qobject_cast<state::ConsumerWidget*>(w)) consumer->scheduleRebuild();
    w->update();
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o)) walk(child);
}

LanguageRebuildScope::LanguageRebuildScope(AppLang value, QWidget* parent) : RebuildScope(parent), value_(value) {
    setObjectName(QStringLiteral("languageRebuildScope"));
}

void LanguageRebuildScope::setValue(AppLang value) {
    if (value == value_) return;
    value_ = value;
    scheduleWalk(true);
}

ThemeRebuildScope::ThemeRebuildScope(AppThemeId value, QWidget* parent) : RebuildScope(parent), value_(value) {
    setObjectName(QStringLiteral("themeRebuildScope"));
}

void ThemeRebuildScope::setValue(AppThemeId value) {
    if (value == value_) return;
    value_ = value;
    scheduleWalk(false);
}

}  // namespace tolv
