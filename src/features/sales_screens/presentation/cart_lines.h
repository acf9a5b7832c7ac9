#pragma once
// The cart's line list: rows with steppers, note and discount buttons; sent rounds of a
// table order under their headings.
#include <QWidget>
#include <functional>

#include "features/sales/domain/ticket.h"

class QVBoxLayout;

namespace tolv {

struct LineCallbacks {
    std::function<void(const TicketLine&, double)> onChangeQty;
    std::function<void(const TicketLine&, const QString&)> onSetLineNote;
    std::function<void(const TicketLine&, const QString&, double)> onChangeLineDiscount;
};

class CartLineRow : public QWidget {
    Q_OBJECT
public:
    CartLineRow(const TicketLine& line, const LineCallbacks& callbacks, QWidget* parent = nullptr);
    const TicketLine& line() const { return line_; }
    // Which controls the row was made with.
    int controls() const { return controls_; }
    static int controlsOf(const LineCallbacks& cb);

private:
    TicketLine line_;
    int controls_;
};

class CartLines : public QWidget {
    Q_OBJECT
public:
    explicit CartLines(QWidget* parent = nullptr);
    void setTicket(const Ticket& ticket, const LineCallbacks& callbacks);

private:
    QVBoxLayout* column_;
    QString key_;  // headings and look the rows were made for
};

}  // namespace tolv
