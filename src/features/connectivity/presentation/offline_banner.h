#pragma once
// The strip the selling screens show while the till works from its local cache; a
// zero-size box otherwise (flag loading, failed or online).
#include "platform/state/consumer_widget.h"

class QLabel;
class QFrame;

namespace ui {
class Icon;
}

namespace tolv {

class OfflineBanner : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit OfflineBanner(QWidget* parent = nullptr);

    bool isStripShown() const;
    QString text() const;

protected:
    void rebuild() override;

private:
    QFrame* strip_;
    ui::Icon* icon_;
    QLabel* label_;
};

}  // namespace tolv
