#pragma once
// The page of the current shift's sales: its title, a back action, and the shift's sales
// list once there is a pairing and a current shift. The list is made once per shift, so a
// rebuild never reloads it and a new shift loads afresh.
#include <QString>

#include "platform/state/consumer_widget.h"

class QStackedLayout;

namespace ui {
class AppBar;
class CircularProgress;
class IconButton;
}  // namespace ui

namespace tolv {

class ShiftSalesList;

class ReturnsScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit ReturnsScreen(QWidget* parent = nullptr);

    ui::AppBar* appBar() const { return appBar_; }
    ui::IconButton* backButton() const { return back_; }
    // The list of the last shift seen; none before the first.
    ShiftSalesList* list() const { return list_; }
    // Whether the body is the progress indicator (no pairing or no current shift).
    bool isWaiting() const;

signals:
    // The back action: whoever shows the page takes it away.
    void backRequested();

protected:
    void rebuild() override;

private:
    ui::AppBar* appBar_;
    ui::IconButton* back_;
    QStackedLayout* body_;
    QWidget* progress_;
    ui::CircularProgress* spinner_;
    ShiftSalesList* list_ = nullptr;
    QString loadedShiftId_;
};

}  // namespace tolv
