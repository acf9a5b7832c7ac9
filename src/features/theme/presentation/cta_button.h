#pragma once
// The call-to-action button ("Create Invoice"). Classic: a plain filled button. Smart: a
// full-width button with a wallet icon on the call-to-action gradient, a soft orange
// shadow while enabled, drawn at 45 % opacity while disabled.
// Without an action the button is disabled. It takes the current look when made and
// again after every theme change.
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

namespace ui {
class DecoratedBox;
}

namespace tolv {

class CtaButton : public QWidget {
    Q_OBJECT
public:
    explicit CtaButton(const QString& label, std::function<void()> onPressed = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }
    // An empty action disables the button.
    void setOnPressed(std::function<void()> onPressed);
    bool isActive() const { return bool(onPressed_); }

    QPushButton* button() const { return button_; }
    // What lies behind the button: the gradient in smart, nothing in classic. The smart
    // shadow is this widget's graphics effect while enabled.
    ui::DecoratedBox* box() const { return box_; }

    // Re-reads AppColors; called on theme changes.
    void restyle();

private:
    QString label_;
    std::function<void()> onPressed_;
    QPushButton* button_ = nullptr;
    ui::DecoratedBox* box_ = nullptr;
    bool smart_ = false;
};

}  // namespace tolv
