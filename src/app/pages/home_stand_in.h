#pragma once
// "/home" until the sales screens' home gate exists: the open-shift screen while the
// signed-in operator has no open shift, else the home placeholder with the close-shift
// and Z report screens one tap away.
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

    enum class Shown { none, loading, failed, openShift, home } shown_ = Shown::none;
    QStackedWidget* stack_;
    QLabel* failure_ = nullptr;
};

}  // namespace tolv
