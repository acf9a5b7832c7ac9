#pragma once
// Ends an operator's shift: its figures, the cash count by denomination, the difference
// to the expected cash, a confirmation when they differ, then the closing with the
// count and the shift report, the print-out and the sign-out.
#include <QList>
#include <optional>

#include "features/shift/domain/pos_shift.h"
#include "features/shift/domain/shift_report.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ui {
class AppBar;
class CircularProgress;
}  // namespace ui

namespace tolv {

class KvRow;

// The eleven denominations, largest first.
inline constexpr int kDenominations[] = {5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 1};

// A count field's text as a whole number: 0 when empty or not a whole number.
int countOf(const QString& text);

class CloseShiftScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit CloseShiftScreen(PosShift shift, QWidget* parent = nullptr);

    const PosShift& shift() const { return shift_; }
    // Each denomination with its field's count, all eleven, zeros included.
    DenominationCounts countMap() const;
    long long counted() const { return sumDenominations(countMap()); }
    std::optional<double> difference() const;
    // Whether any count field holds a figure yet.
    bool anyCounted() const;
    bool isBusy() const { return busy_; }
    // The footer's failure text, in the current language.
    std::optional<QString> error() const;

    QLineEdit* countField(int denomination) const;
    QPushButton* minusButton(int denomination) const;
    QPushButton* plusButton(int denomination) const;
    QCheckBox* printBox() const { return print_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* footerDifference() const { return footerDifference_; }
    QLabel* loadFailure() const { return failure_; }
    // The summary's rows by label, for tests and screenshots.
    KvRow* row(const QString& label) const;
    QList<KvRow*> methodRows() const { return methodRows_; }
    QLabel* noSalesLabel() const { return noSales_; }
    bool isSideBySide() const { return sideBySide_; }

    ui::AppBar* appBar() const { return appBar_; }

    async::Future<void> closeShift();

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct CountRow {
        int denomination;
        QLineEdit* field;
        QPushButton* minus;
        QPushButton* plus;
        QLabel* value;
    };

    async::Future<void> load();
    void showReport();
    void buildSummary();
    QWidget* buildCountPanel();
    void step(int denomination, int by);
    void updateFigures();
    void applyLayout();
    void renderFooter();

    PosShift shift_;
    bool started_ = false;
    std::optional<ShiftReport> report_;
    std::optional<QString> loadError_;
    bool print_on_ = true;
    bool busy_ = false;
    std::optional<QString> error_;  // the failure's text
    bool sideBySide_ = false;
    bool footerOneLine_ = true;

    ui::AppBar* appBar_;
    QStackedWidget* stack_;
    ui::CircularProgress* spinner_;
    QLabel* failure_;
    QWidget* content_;
    QBoxLayout* panes_;
    QScrollArea* summaryArea_;
    QScrollArea* countArea_;
    QWidget* summary_;
    QVBoxLayout* summaryColumn_;
    QWidget* countPanel_;
    QLabel* countTitle_ = nullptr;
    QList<CountRow> countRows_;
    QList<KvRow*> rows_;
    QList<KvRow*> methodRows_;
    QLabel* noSales_ = nullptr;
    KvRow* drawerCounted_ = nullptr;
    KvRow* drawerDifference_ = nullptr;
    KvRow* panelCounted_ = nullptr;
    QWidget* footer_;
    QLabel* footerError_;
    QLabel* footerDifference_;
    QCheckBox* print_;
    QPushButton* close_;
    ui::CircularProgress* closeProgress_;
    QBoxLayout* footerLayout_;
};

}  // namespace tolv
