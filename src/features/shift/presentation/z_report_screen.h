#pragma once
// The end-of-day screen: the figures of the shifts closed since the last Z report, the
// operators whose shift is still open, making the next numbered Z report (stored and
// printed), and the last 10 Z reports, each of which can be printed again.
#include <QDateTime>
#include <QList>
#include <optional>
#include <vector>

#include "features/shift/data/shift_repository.h"
#include "features/shift/domain/pos_shift.h"
#include "features/shift/domain/shift_report.h"
#include "features/shift/domain/z_report_record.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class AppBar;
class CircularProgress;
class IconButton;
}  // namespace ui

namespace tolv {

struct PairedDevice;

struct ZData {
    QDateTime periodStart;
    ZReport report;
    std::vector<PosShift> openShifts;
    std::vector<ZReportRecord> history;
    QDateTime searchFrom;                   // where unreported shifts were looked for
    std::vector<QString> lastReportShiftIds;  // the latest Z report's shifts
};

// "dd.MM.yyyy HH:mm" in local time, "-" for none.
QString zDateTime(const std::optional<QDateTime>& t);
// The first character of a waiter's name in upper case; "?" for an empty name.
QString waiterInitial(const QString& name);
// A method's share of the net: between 0 and 1, 0 when the net is 0 or less.
double methodShare(double amount, double net);

class ZReportScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit ZReportScreen(QWidget* parent = nullptr);

    const std::optional<ZData>& data() const { return data_; }
    bool isLoading() const { return loading_; }
    bool isBusy() const { return busy_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    QPushButton* makeButton() const { return make_; }
    ui::IconButton* refreshButton() const { return refresh_; }
    QList<QPushButton*> reprintButtons() const { return reprints_; }
    // The shown texts of the content, in order, for tests and screenshots.
    QStringList shownTexts() const;
    bool isTwoColumns() const { return twoColumns_; }

    ui::AppBar* appBar() const { return appBar_; }

    async::Future<void> reload();
    async::Future<void> makeZReport();
    async::Future<void> reprint(ZReportRecord record);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    async::Future<void> load();
    async::Future<std::optional<bool>> printSafely(const ZReport& report, int number, std::optional<QDateTime> at);
    void snack(const QString& text);
    void render();
    void renderContent();
    void setBusy(bool busy);

    bool started_ = false;
    bool loading_ = true;
    bool busy_ = false;
    bool twoColumns_ = false;
    int loadRequest_ = 0;
    std::optional<ZData> data_;
    std::optional<QString> loadError_;

    ui::AppBar* appBar_;
    ui::IconButton* refresh_;
    QScrollArea* scroll_;
    QWidget* body_ = nullptr;
    ui::CircularProgress* spinner_;
    QLabel* failure_;
    QWidget* bottom_;
    QLabel* bottomLabel_;
    QLabel* bottomNet_;
    QPushButton* make_;
    ui::CircularProgress* makeProgress_;
    QList<QPushButton*> reprints_;
};

}  // namespace tolv
