#pragma once
// The page of "/": the logo in the centre, no controls. The route guard leaves it as
// soon as the pairing and the sign-in state are known.
#include "platform/state/consumer_widget.h"

namespace tolv {

class AppLogo;

class SplashScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
    AppLogo* logo() const { return logo_; }

protected:
    void rebuild() override;

private:
    AppLogo* logo_;
};

}  // namespace tolv
