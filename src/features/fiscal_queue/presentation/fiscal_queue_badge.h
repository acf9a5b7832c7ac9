#pragma once
// The sales screens' view of the fiscal queue: an app-bar button counting the waiting
// operations, and the sheet it opens with each operation, "Retry now" and "Discard".
#include <QWidget>

#include "features/fiscal_queue/domain/pending_fiscal_op.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class IconButton;
}

namespace tolv {

// Hidden (taking no room) while nothing waits.
class FiscalQueueBadge : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit FiscalQueueBadge(QWidget* parent = nullptr);
    ui::IconButton* button() const { return button_; }
    // Opens the pending sheet over the window.
    void openSheet();

protected:
    void rebuild() override;

private:
    ui::IconButton* button_;
};

// One operation: label, age with attempts and retry status, last error, "Discard".
class PendingOpTile : public QWidget {
    Q_OBJECT
public:
    // label: the operation's name for people (FiscalQueueHooks::labelOf).
    PendingOpTile(const PendingFiscalOp& op, const QString& label, const QDateTime& now, QWidget* parent = nullptr);
    QPushButton* discardButton() const { return discard_; }
    QString detailText() const;

private:
    QLabel* detail_;
    QPushButton* discard_;
};

class PendingOpsSheet : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit PendingOpsSheet(QWidget* parent = nullptr);
    QPushButton* retryButton() const { return retry_; }
    QList<PendingOpTile*> tiles() const;
    // Discarding needs the right to void invoices and a confirmation; the removal is
    // written to the audit log first, so no operation leaves the queue unrecorded.
    async::Future<void> discard(PendingFiscalOp op);

protected:
    void rebuild() override;

private:
    void showBar(const QString& text, bool failure);

    QPushButton* retry_;
    QScrollArea* scroll_;
    QLabel* note_;
    QWidget* list_;
    QVBoxLayout* rows_;
};

}  // namespace tolv
