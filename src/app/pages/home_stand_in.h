#pragma once
// "/home" until the sales screens' home gate exists: the open-shift screen while the
// signed-in operator has no open shift; then counter sales for a business unit that sells
// at the counter, else the home placeholder; the close-shift and Z report screens one tap
// away from either.
#include "platform/state/consumer_widget.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tolv {

class HomeStandIn : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit HomeStandIn(QWidget* parent = nullptr);

    QWidget* current() const;

protected:
    void rebuild() override;

private:
    void show(QWidget* page);
    void openOver(QWidget* screen);

    enum class Shown { none, loading, failed, openShift, home, counter } shown_ = Shown::none;
    QStackedWidget* stack_;
    QLabel* failure_ = nullptr;
};

}  // namespace tolv
