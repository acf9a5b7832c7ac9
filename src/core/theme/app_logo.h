#pragma once
// The brand image with the word "OPERATIONS" (never translated): a row as wide as its
// content. Shown by the splash and the setup screen.
#include "platform/state/consumer_widget.h"

class QLabel;

namespace tolv {

class AppLogo : public state::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kImageHeight = 32;
    static constexpr double kGap = 11.2;

    explicit AppLogo(QWidget* parent = nullptr);

    QLabel* image() const { return image_; }
    QLabel* word() const { return word_; }

protected:
    void rebuild() override;

private:
    QLabel* image_;
    QLabel* word_;
};

}  // namespace tolv
