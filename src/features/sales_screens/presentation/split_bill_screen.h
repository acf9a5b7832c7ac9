#pragma once
// Divides one ticket into 2 to 6 groups, each charged on its own with its own payment
// method and share of the whole-ticket discount. Writes nothing: the groups go to the
// opening screen's callback.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "features/sales/domain/bill_split.h"
#include "features/sales/domain/split_group.h"
#include "features/sales/domain/ticket.h"
#include "platform/async/future.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QHBoxLayout;
class QStackedWidget;

namespace ui {
class AppBar;
class TabStrip;
}

namespace tolv {

class CtaButton;

class SplitBillScreen : public QWidget {
    Q_OBJECT
public:
    using OnConfirm = std::function<async::Future<void>(const std::vector<SplitGroup>&)>;
    SplitBillScreen(Ticket ticket, bool forTable, bool online, OnConfirm onConfirm, QWidget* parent = nullptr);

    int groupCount() const { return int(groups_.size()); }
    const Split& groups() const { return groups_; }
    const std::vector<QString>& paymentMethods() const { return methods_; }
    bool canCharge() const;
    void setGroupCount(int n);
    void setPaymentMethod(int group, const QString& code);
    void moveWholeLine(int from, int to, const TicketLine& line);
    void moveQty(int from, int to, const TicketLine& line, double qty);
    async::Future<void> charge();
    QPushButton* chargeButton() const { return charge_; }
    ui::AppBar* appBar() const { return appBar_; }

signals:
    // true after a charge that succeeded or was queued.
    void finished(bool charged);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void resetGroups();
    void render();
    void onLineTap(int group, const TicketLine& line);
    void openQtySplitDialog(int group, const TicketLine& line);
    QWidget* groupColumn(int index);

    Ticket ticket_;
    bool forTable_;
    bool online_;
    OnConfirm onConfirm_;
    Split groups_;
    std::vector<QString> methods_;
    bool busy_ = false;
    std::optional<QString> error_;
    int currentTab_ = 0;
    bool wide_ = true;

    ui::AppBar* appBar_;
    QAbstractButton* minus_;
    QAbstractButton* plus_;
    QLabel* count_;
    ui::TabStrip* tabs_;
    QWidget* groupsArea_;
    QHBoxLayout* groupsRow_;
    QLabel* errorLabel_;
    QPushButton* charge_;
};

}  // namespace tolv
