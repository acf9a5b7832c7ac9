#pragma once
// The home screen of a business unit that sells at tables: the operator's zones one at
// a time as table cards or on the zone's floor plan (flat or 2.5D), each table free, occupied or
// waiting for fiscalisation, and the statistics of all visible zones.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "features/home/domain/tables_overview.h"
#include "features/sales/domain/zone.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ui {
class AppBar;
}

namespace tolv {

struct FloorPlan;
class FloorPlanView;
class SmartNavShell;

class TableCard : public QWidget {
    Q_OBJECT
public:
    TableCard(ZoneTable table, const Ticket* order, bool pending, QWidget* parent = nullptr);
    const ZoneTable& table() const { return table_; }
    QString statusText() const;
    // The texts its last paint could not show whole: a table name too long even at the
    // smallest size, a waiter's name wider than the card.
    QStringList cutTexts() const;
    // Shows the table's order (none: free) and pending state; builds again only when what
    // the card shows changed, and says whether it did.
    bool setState(const Ticket* order, bool pending);

signals:
    void tapped(const QString& tableId);

protected:
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placePending();
    QRect innerRect() const;
    // The name's font, shrunk to fit room if need be.
    QFont nameFont(int room) const;
    int nameRoom() const;

    // The card paints its own texts: a style sheet per label made the first paint of a
    // big room slow.
    ZoneTable table_;
    QString stateKey_;
    QString waiter_;
    QString amount_;
    QString free_;
    bool occupied_ = false;
    bool pending_ = false;
    QWidget* pendingIcon_ = nullptr;
    QStringList cut_;
};

class TablesScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit TablesScreen(QWidget* parent = nullptr);
    ui::AppBar* appBar() const { return bar_; }
    QList<TableCard*> cards() const;
    std::optional<QString> selectedZoneId() const { return selectedZone_; }
    void selectZone(const QString& zoneId);
    void setFilter(TableFilter f);
    // Opens the table's sales screen, or says who holds it.
    void openTable(const QString& tableId);
    QWidget* content() const { return content_; }
    // The zone's plan while the overview shows it, else none.
    FloorPlanView* planView() const;

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void setContent(QWidget* w);
    QWidget* message(const QString& text, bool withRetry = false);
    FloorPlanView* planFor(const QString& zoneId);
    // The parts of the content, top to bottom.
    QWidget* zoneBar(const std::vector<Zone>& zones, const Zone& zone, bool plan, bool offerEditor);
    QWidget* filterRow();
    // The zone's plan (its stored one, if any) with the tables' facts.
    FloorPlanView* planArea(const Zone& zone, const FloorPlan* stored, const QSet<QString>& pending);
    QWidget* cardsArea(const Zone& zone, const QSet<QString>& pending);
    QWidget* statsBar(const TableStats& stats);
    std::optional<QString> signedInUid();

    ui::AppBar* bar_;
    QWidget* page_;
    SmartNavShell* shell_;
    QVBoxLayout* body_;
    QWidget* content_ = nullptr;
    QWidget* signOut_ = nullptr;
    std::optional<QString> selectedZone_;
    TableFilter filter_ = TableFilter::all;
    QMap<QString, Ticket> orders_;
    // Kept across rebuilds of the same zone, so the 2.5D room is not drawn anew and a
    // zoom or pan stays while orders change.
    QPointer<FloorPlanView> plan_;
    QString planZone_;
    // The zone's cards, kept while the same tables show.
    QPointer<QWidget> cardsScroll_;
    QString cardsKey_;
};

}  // namespace tolv
