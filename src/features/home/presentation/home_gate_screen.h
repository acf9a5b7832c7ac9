#pragma once
// "/home": the open-shift screen until the signed-in operator has an open shift, then the
// selling screen of the business unit's sales mode; a load failure with "Retry". While
// shown it holds the fiscal queue processor and the print queue worker.
#include <QWidget>
#include <functional>

#include "features/home/domain/home_choice.h"
#include "platform/state/consumer_widget.h"

class QStackedLayout;

namespace tolv {

class HomeGateScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    // counterSales: makes the counter sales screen.
    explicit HomeGateScreen(std::function<QWidget*()> counterSales, QWidget* parent = nullptr);
    HomeView shownView() const { return shown_; }
    QWidget* current() const;

protected:
    void rebuild() override;

private:
    void show(HomeView view, QWidget* page);
    QWidget* failure(const QString& text, std::function<void()> retry);

    std::function<QWidget*()> counterSales_;
    QStackedLayout* stack_;
    HomeView shown_ = HomeView::loading;
    bool first_ = true;
};

}  // namespace tolv
