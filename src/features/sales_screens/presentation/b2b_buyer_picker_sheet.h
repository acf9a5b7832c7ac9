#pragma once
// The B2B buyer picker: searches the company's saved buyers by tax number, then the
// taxpayer lookup for a long enough number, and returns the buyer the operator taps.
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "features/sales/domain/b2b_buyer.h"
#include "features/sales_screens/domain/b2b_search_policy.h"
#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace ui {
class CircularProgress;
}

namespace tolv {

class B2bBuyerPickerSheet : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit B2bBuyerPickerSheet(QWidget* parent = nullptr);
    ~B2bBuyerPickerSheet() override;
    QLineEdit* field() const { return field_; }
    const std::vector<B2bBuyer>& results() const { return results_; }

protected:
    void rebuild() override {}

private:
    void onChanged(const QString& text);
    async::Future<void> search();
    void pick(const B2bBuyer& buyer);
    void render();

    QLineEdit* field_;
    ui::CircularProgress* progress_;
    QLabel* error_;
    QLabel* noMatch_;
    QLabel* caption_;
    QListWidget* list_;
    QString query_;
    std::unique_ptr<async::Timer> debounce_;
    bool loading_ = false;
    std::optional<QString> errorText_;
    std::vector<B2bBuyer> results_;
    bool fromLookup_ = false;
    LatestSearch searches_;
};

// Opens the picker as a bottom sheet; the chosen buyer, or none when dismissed.
async::Future<std::optional<B2bBuyer>> showB2bBuyerPickerSheet(QWidget* context);

}  // namespace tolv
