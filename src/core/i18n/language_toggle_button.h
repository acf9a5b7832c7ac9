#pragma once
// The app-bar button that switches the screen language: a translate icon and the current
// language's code ("EN", "SQ"); a press selects the other language.
#include "platform/state/consumer_widget.h"

class QPushButton;

namespace tolv {

class LanguageToggleButton : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit LanguageToggleButton(QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }

protected:
    void rebuild() override;

private:
    QPushButton* button_;
};

}  // namespace tolv
