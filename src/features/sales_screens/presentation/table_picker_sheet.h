#pragma once
// The other table of a transfer (a free table) or of a merge (one of the operator's own
// open tables), live, in a bottom sheet. It writes nothing.
#include <QString>
#include <optional>
#include <vector>

#include "features/sales_screens/domain/table_sale_rules.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QListWidget;

namespace ui {
class CircularProgress;
}

namespace tolv {

class TablePickerSheet : public state::ConsumerWidget {
    Q_OBJECT
public:
    TablePickerSheet(QString currentTableId, bool merge, QString operatorUid, QWidget* parent = nullptr);
    const std::vector<TablePickerRow>& rows() const { return rows_; }
    QListWidget* list() const { return list_; }
    void pick(int row);

protected:
    void rebuild() override;

private:
    QString currentTableId_;
    bool merge_;
    QString operatorUid_;
    std::vector<TablePickerRow> rows_;
    QLabel* title_;
    ui::CircularProgress* progress_;
    QLabel* message_;
    QListWidget* list_;
};

// The chosen table's id, or none when the sheet is dismissed.
async::Future<std::optional<QString>> showTablePickerSheet(QWidget* context, QString currentTableId, bool merge,
                                                          QString operatorUid);

}  // namespace tolv
