#pragma once
// The "Fiscalization" chip: shows whether the sale will be fiscalised and lets an
// entitled operator switch it before anything of it was sent. Reads live data itself.
#include <QString>
#include <optional>

#include "features/sales_screens/domain/fiscal_toggle_state.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QLabel;

namespace ui {
class Icon;
}

namespace tolv {

class FiscalToggleButton : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit FiscalToggleButton(QWidget* parent = nullptr);
    // A counter ticket: its id; a table: its id (then the order is looked up by table).
    void setSale(std::optional<QString> ticketId, std::optional<QString> tableId, bool locked);
    const FiscalToggleState& state() const { return state_; }
    async::Future<void> toggle();

protected:
    void rebuild() override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QString> ticketId_;
    std::optional<QString> tableId_;
    bool locked_ = false;
    bool liveNonFiscal_ = false;
    bool hasLive_ = false;
    FiscalToggleState state_;
    QLabel* label_;
    ui::Icon* lock_;
};

}  // namespace tolv
