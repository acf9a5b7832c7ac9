#pragma once
// The app-bar control that forgets the pairing: after a confirmation it signs the
// operator out, then clears the pairing, and the route guard shows the setup screen.
#include "platform/state/consumer_widget.h"

namespace async {
template <class T>
class Future;
}

namespace ui {
class IconButton;
}

namespace tolv {

class UnpairDeviceAction : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit UnpairDeviceAction(QWidget* parent = nullptr);

    ui::IconButton* button() const { return button_; }

    // Asks, and on "Unpair" signs out first, then clears the pairing. A failed sign-out
    // stops before the pairing is cleared; failures reach the returned future.
    async::Future<void> unpair();

protected:
    void rebuild() override;

private:
    ui::IconButton* button_;
};

}  // namespace tolv
