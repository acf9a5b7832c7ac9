#include "features/navigation/application/page_navigation.h"

#include <QDebug>
#include <QKeySequence>
#include <QShortcut>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "platform/state/consumer_widget.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"

namespace tolv {

const state::Provider<PushRoute> pushRouteProvider("pushRoute", [](state::Ref&) -> PushRoute {
    return [](const QString& location) { qWarning().noquote() << QStringLiteral("No router for ") + location; };
});

namespace {

// The router page that holds w: what a pushed page lives as long as. A screen inside it
// may be replaced meanwhile (the close-shift page outlives the screen that opened it).
QWidget* routePageOf(QWidget* w) {
    for (QWidget* cur = w; cur; cur = cur->parentWidget())
        if (qobject_cast<router::RouterView*>(cur->parentWidget())) return cur;
    return w->window();
}

}  // namespace

async::Future<void> pushPage(QWidget* from, QWidget* page, ui::AppBar* bar, std::function<void()> onBack) {
    async::Promise<void> closed;
    ui::OverlayHost* host = from ? ui::OverlayHost::of(from) : nullptr;
    if (!host) {
        delete page;
        closed.setValue();
        return closed.future();
    }
    if (auto* c = state::containerOf(from)) state::bindContainer(page, c);
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, AppColors::background());
    page->setPalette(pal);
    // Each connection below has the page as its context, so none calls this once it is gone.
    auto close = [page] {
        page->hide();
        page->deleteLater();
    };
    const std::function<void()> back = onBack ? std::move(onBack) : std::function<void()>(close);
    if (bar) {
        auto* backButton = new ui::IconButton(QStringLiteral("arrow_back"), tolv::tr("Back"));
        backButton->setObjectName(QStringLiteral("pageBack"));
        bar->setLeading(backButton);
        QObject::connect(backButton, &QAbstractButton::clicked, page, back);
    }
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(esc, &QShortcut::activated, page, back);
    QObject::connect(routePageOf(from), &QObject::destroyed, page, close);
    QObject::connect(page, &QObject::destroyed, [closed]() mutable { closed.setValue(); });
    host->addLayer(page, ui::OverlayHost::Layer::Sheet, /*fill=*/true);
    page->show();
    page->raise();
    page->setFocus();
    return closed.future();
}

}  // namespace tolv
