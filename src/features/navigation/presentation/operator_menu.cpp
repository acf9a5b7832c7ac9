/*
 * Shows the signed-in operator's name as a button, opens the operator menu from it and carries out
 * the chosen action. The sheet's entries finish it with the action's number, which travels back
 * through the sheet's future to run, and run starts a dialog, a pushed page or a route. The
 * dialogs about the shift take shift, pairing and user from the container when they start and end
 * quietly when one they need is absent. Dialog contents find their own layer through
 * ModalLayer::containing at the moment of a tap, so they must be inside a dialog by then to close
 * it.
 */
#include "features/navigation/presentation/operator_menu.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <functional>

#include "core/errors/failure_text.h"
#include "core/i18n/app_lang.h"
#include "core/i18n/app_lang_controller.h"
#include "core/i18n/tr.h"
#include "core/services/auth_client_provider.h"
#include "core/theme/app_colors.h"
#include "features/navigation/application/page_navigation.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/presentation/printers_screen.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/payment_method.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/data/shift_repository.h"
#include "features/shift/domain/money.h"
#include "features/shift/domain/shift_cash_summary.h"
#include "features/shift/presentation/close_shift_screen.h"
#include "features/shift/presentation/z_report_screen.h"
#include "features/theme/application/app_theme_controller.h"
#include "platform/async/while_alive.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icons.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

// Two decimals with a point, whatever the interface language: 1234.5 becomes "1234.50", without
// grouping or a currency sign.
QString amount(double v) { return QString::number(v, 'f', 2); }

// No value at hand and a value that is itself empty both come back as none, so callers need one
// test. This and the next two helpers read once and do not follow later changes.
std::optional<PairedDevice> pairingOf(state::ProviderContainer& c) {
    const auto* p = c.read(pairedDeviceProvider).value();
    return p ? *p : std::nullopt;
}
std::optional<auth::User> userOf(state::ProviderContainer& c) {
    const auto* u = c.read(authStateChangesProvider).value();
    return u ? *u : std::nullopt;
}
std::optional<PosShift> shiftOf(state::ProviderContainer& c) {
    const auto* s = c.read(currentShiftProvider).value();
    return s ? *s : std::nullopt;
}

// The extra css comes after the standard colour, and in a style sheet the later declaration wins.
// That is how callers turn a text muted or red by passing another colour.
QLabel* text(const QString& t, const QString& css = {}) {
    auto* l = new QLabel(t);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textPrimary())) + css);
    return l;
}

// Loads the shift's sales, then its returns, and shows them.
class TurnoverBody : public QWidget {
public:
    TurnoverBody(state::ProviderContainer& c, PairedDevice pairing, PosShift shift) {
        setMinimumWidth(360);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new ui::CircularProgress;
        spinner->setColour(AppColors::accent());
        column_->addWidget(spinner, 0, Qt::AlignCenter);
        load(c.read(salesRepositoryProvider), std::move(pairing), std::move(shift));
    }

private:
    // The arguments are taken by value because a coroutine keeps them in its frame: the
    // constructor that calls it returns while the loading still waits, and references to its
    // parameters would dangle.
    async::Future<void> load(std::shared_ptr<SalesRepository> repo, PairedDevice p, PosShift shift) {
        std::vector<Ticket> sales;
        std::vector<TicketReturn> returns;
        // Returns are asked for only after the sales have arrived. A failure of either request
        // ends in the same catch, so the summary is not built from half the data.
        try {
            for (const ShiftSale& s : co_await async::whileAlive(this, repo->fetchShiftSales(SalesScope::of(p), shift.id)))
                sales.push_back(s.ticket);
            returns = co_await async::whileAlive(this, repo->fetchShiftReturns(SalesScope::of(p), shift.id));
        } catch (...) {
            show(text(tolv::tr("Failed to load: {0}", failureText(std::current_exception())),
                      QStringLiteral("color: %1;").arg(AppColors::css(AppColors::error()))));
            co_return;
        }
        show(new ShiftSummary(sales, returns, shift.openingCash));
    }
    // Replaces whatever the column holds, at first the progress ring. takeAt hands over the layout
    // item but leaves its widget alive, so both are deleted here.
    void show(QWidget* w) {
        while (QLayoutItem* item = column_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // An error message is a bare label and may be long, so it wraps. The summary is no QLabel
        // and also keeps its own object name, while the label gets "turnoverContent".
        if (auto* l = qobject_cast<QLabel*>(w)) l->setWordWrap(true);
        w->setObjectName(w->objectName().isEmpty() ? QStringLiteral("turnoverContent") : w->objectName());
        column_->addWidget(w);
        // The dialog took its size from the progress ring: let it fit the figures, once
        // the new content's size has reached the dialog's layout.
        column_->activate();
        updateGeometry();
        ui::ModalLayer* layer = ui::ModalLayer::containing(this);
        QTimer::singleShot(0, layer, async::whileAlive(layer, [layer] {
            // Old and new size are the same: nothing is resized, the event only makes the layer go
            // through its resize handling again with the new content in place.
            QResizeEvent refit(layer->size(), layer->size());
            QCoreApplication::sendEvent(layer, &refit);
        }));
    }
    QVBoxLayout* column_;
};

async::Future<void> showTurnover(QWidget* context, state::ProviderContainer& c) {
    const auto shift = shiftOf(c);
    const auto pairing = pairingOf(c);
    if (!shift || !pairing) co_return;
    ui::DialogOptions o;
    o.title = tolv::tr("Daily turnover");
    o.content = new TurnoverBody(c, *pairing, *shift);
    o.actions = {{tolv::tr("Close"), 0}};
    co_await ui::showDialog(ui::OverlayHost::of(context), o);
}

// Needs a shift, a pairing and a user. The open-sales check comes first, and the close-shift page
// is created only when it answers no; a yes shows a notice, and the shift stays open.
async::Future<void> closeShift(QWidget* context, state::ProviderContainer& c) {
    const auto shift = shiftOf(c);
    const auto pairing = pairingOf(c);
    const auto user = userOf(c);
    if (!shift || !pairing || !user) co_return;
    bool open = false;
    try {
        open = co_await async::whileAlive(
            context, c.read(shiftRepositoryProvider)->hasOpenSalesForOperator(pairing->businessUnitId, pairing->companyId, user->uid));
    } catch (...) {
        co_return;  // nothing opens when the check fails
    }
    if (open) {
        ui::DialogOptions o;
        o.title = tolv::tr("Finish your open sales first");
        o.text = tolv::tr("You still have a table order or an open ticket in progress. Invoice or cancel it before closing your shift.");
        o.actions = {{tolv::tr("OK"), 0}};
        co_await ui::showDialog(ui::OverlayHost::of(context), o);
        co_return;
    }
    // pushPage takes the screen over: it deletes it at once when there is no overlay host,
    // otherwise when the page closes. The await ends only then, so whoever waits for this action
    // waits for the whole visit.
    auto* screen = new CloseShiftScreen(*shift);
    co_await pushPage(context, screen, screen->appBar());
}

async::Future<void> changePin(QWidget* context, state::ProviderContainer& c) {
    auto* form = new ChangePinForm;
    // The form is created without a parent, so it is handed its container directly; submit needs
    // it to reach the repository.
    form->setContainer(&c);
    ui::DialogOptions o;
    o.title = tolv::tr("Change PIN");
    // The dialog gets no actions of its own. Cancel and Save belong to the form, which lets a
    // refused PIN leave the dialog open with its message.
    o.content = form;
    co_await ui::showDialog(ui::OverlayHost::of(context), o);
}

// One entry of a picker: a tap anywhere on the row (its description, the space beside
// it) chooses it, not only the radio's own text.
class PickRow : public QWidget {
public:
    PickRow(std::function<void()> onPick, QWidget* parent) : QWidget(parent), onPick_(std::move(onPick)) {
        setObjectName(QStringLiteral("pickerRow"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt sends the release to the widget that took the press, even when the pointer has moved
        // away. The rect test makes sliding off the row a way to call the tap off.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onPick_();
    }

private:
    std::function<void()> onPick_;
};

// A dialog of radio entries; the index chosen, or none when dismissed.
async::Future<std::optional<int>> pick(QWidget* context, const QString& title,
                                       const std::vector<std::pair<QString, QString>>& entries, int current) {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("pickerList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        // The layer is looked up at the tap, not here, because the list is not yet inside a dialog
        // while its rows are being built.
        const auto choose = [list, i] {
            if (auto* layer = ui::ModalLayer::containing(list)) layer->finish(i);
        };
        auto* row = new PickRow(choose, list);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(0);
        auto* radio = new QRadioButton(entries[i].first, row);
        radio->setChecked(i == current);
        // Radio buttons exclude one another only among siblings, and each row holds just one. No
        // clearing of the others is needed, since the first choice ends the dialog.
        radio->setAutoExclusive(false);
        radio->setMinimumHeight(32);
        radio->setProperty("tapMinimum", 0);  // its row takes the tap
        rowColumn->addWidget(radio);
        if (!entries[i].second.isEmpty()) {
            auto* sub = new QLabel(entries[i].second, row);
            sub->setStyleSheet(QStringLiteral("color: %1; margin-left: 28px;").arg(AppColors::css(AppColors::textMuted())));
            rowColumn->addWidget(sub);
        }
        column->addWidget(row);
        // A tap on the radio's own text is consumed by the radio and does not reach the row, so it
        // needs its own connection. clicked also fires for the entry already marked, and not for
        // setChecked above.
        QObject::connect(radio, &QRadioButton::clicked, list, choose);
    }
    ui::DialogOptions o;
    o.title = title;
    o.content = list;
    const ui::ModalResult r = co_await ui::showDialog(ui::OverlayHost::of(context), o);
    // A dismissed dialog carries no number and becomes none. Index 0 is a real choice, so callers
    // must test the optional and not the number.
    if (!r || !r->canConvert<int>()) co_return std::nullopt;
    co_return r->toInt();
}

async::Future<void> pickLanguage(QWidget* context, state::ProviderContainer& c) {
    const AppLang current = c.read(appLangProvider);
    std::vector<std::pair<QString, QString>> entries;
    for (AppLang l : AppLang::values()) entries.push_back({l.label(), {}});
    // The language's enum value serves as the row to mark, and the chosen row is used as an index
    // into values(). Both hold only while values() lists the languages in the order of their enum
    // values.
    const auto chosen = co_await pick(context, tolv::tr("Language"), entries, current.operator AppLang::Value());
    if (!chosen) co_return;
    co_await c.notifier(appLangProvider).select(AppLang(AppLang::values()[*chosen]));
}

async::Future<void> pickTheme(QWidget* context, state::ProviderContainer& c) {
    const AppThemeId current = c.read(appThemeProvider);
    std::vector<std::pair<QString, QString>> entries;
    // The theme's label is shown as it is, only its description is translated. The rows follow
    // values(), so the index that comes back leads to the same theme.
    for (AppThemeId t : AppThemeId::values()) entries.push_back({t.label(), tolv::tr(t.description())});
    const auto chosen = co_await pick(context, tolv::tr("Theme"), entries, current.index());
    if (!chosen) co_return;
    co_await c.notifier(appThemeProvider).select(AppThemeId(AppThemeId::values()[*chosen]));
}

}  // namespace

// ---- receipt glyph

ReceiptGlyph::ReceiptGlyph(int size, QColor color, QWidget* parent) : QWidget(parent), size_(size), color_(color) {
    setFixedSize(size, size);
    // Lets a tap on the glyph go through to the button or entry it is drawn on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReceiptGlyph::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    update();
}

void ReceiptGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a colour of its own the glyph asks for the accent at each paint, so it takes on a
    // new theme's accent the next time it is drawn.
    QPen pen(color_.isValid() ? color_ : AppColors::accent(), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(1, 0.5, -1, -0.5);
    p.drawRoundedRect(r, 2.5, 2.5);
    // Two text lines, kept 4 in from either side. At size 18 they run from x 4 to 14, at y 6.84
    // and 11.16.
    for (double f : {0.38, 0.62}) p.drawLine(QPointF(4, height() * f), QPointF(width() - 4, height() * f));
}

// ---- button and menu

OperatorMenuButton::OperatorMenuButton(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("operatorMenuButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("operatorMenuOpen"));
    button_->setCursor(Qt::PointingHandCursor);
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, &OperatorMenuButton::openMenu);
}

// Reads the name from the property rather than the button's text, which may be shortened and may
// end in the arrow.
QString OperatorMenuButton::shownName() const { return button_->property("fullName").toString(); }

void OperatorMenuButton::rebuild() {
    const auto& signedIn = watch(authStateChangesProvider);
    QString name;
    // The name is reached through two layers that can be empty: the stream's value and the user in
    // it. If either is missing, or the display name is blank, the button reads "Operator".
    if (signedIn.value() && *signedIn.value()) name = (*signedIn.value())->displayName;
    if (name.isEmpty()) name = tolv::tr("Operator");
    button_->setProperty("fullName", name);
    button_->setToolTip(name);
    const bool smart = AppColors::isSmart();
    const QFontMetrics fm(button_->font());
    // The name is shortened by pixel width, 140 or 220, before the arrow is added, so a long name
    // cannot push the arrow out. The tooltip holds the full name.
    button_->setText(ui::literal(smart ? fm.elidedText(name, Qt::ElideRight, 140) + QStringLiteral("  ▾")
                                       : fm.elidedText(name, Qt::ElideRight, 220)));
    button_->setIcon(ui::icon(QStringLiteral("person"), 20, smart ? QColor(0xFF1B2A4A) : AppColors::onTopBar()));
    // The pill is drawn 32 high inside a target a finger can hit.
    button_->setFixedHeight(44);
    // The margins make the drawn pill: 44 less 6 above and 6 below leaves 32, and the radius of 16
    // is half of that, which rounds the ends fully. Changing the height means changing both.
    if (smart)
        button_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #1B2A4A; border-radius: 16px;"
                                              " margin: 6px 0px; padding: 0px 14px; font-weight: 600; border: none; }"));
    else
        button_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                              " padding: 0px 10px; font-weight: 600; }")
                                   .arg(AppColors::css(AppColors::onTopBar())));
}

// The sheet is built anew at each opening, so its texts, colours and the current language and
// theme are those of that moment. They are read, not watched, as choosing an entry closes the
// sheet.
void OperatorMenuButton::openMenu() {
    auto& c = requireContainer();
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("operatorMenuSheet"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(0);
    const AppLang lang = c.read(appLangProvider);
    const AppThemeId theme = c.read(appThemeProvider);
    for (const OperatorMenuEntry& e : operatorMenuEntries()) {
        auto* entry = new QPushButton(list);
        // Takes the part after the dot: "OperatorMenuAction.closeShift" gives
        // "menuEntry_closeShift".
        entry->setObjectName(QStringLiteral("menuEntry_") + toString(e.action).section(QLatin1Char('.'), 1));
        entry->setFlat(true);
        entry->setAutoDefault(true);  // Enter opens the highlighted entry, as Space does
        entry->setCursor(Qt::PointingHandCursor);
        entry->setMinimumHeight(52);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(16);
        if (QLatin1String(e.glyph).isEmpty())
            row->addWidget(new ReceiptGlyph(18));
        else
            row->addWidget(new ui::Icon(QString::fromLatin1(e.glyph), 22, AppColors::accent()));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(text(tolv::tr(QString::fromUtf8(e.menuText)), QStringLiteral("font-size: 15px;")));
        // Only language and theme get a second line, with their current setting. The other entries
        // keep a single label, which is why the styling below first checks the count.
        QString second;
        if (e.action == OperatorMenuAction::language) second = lang.label();
        if (e.action == OperatorMenuAction::theme) second = theme.label();
        if (!second.isEmpty())
            texts->addWidget(new QLabel(second));
        if (texts->count() > 1)
            texts->itemAt(1)->widget()->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(AppColors::textMuted())));
        row->addLayout(texts, 1);
        // The icon and the labels lie on top of the button and would take the taps meant for it.
        // The texts sit in a nested layout, for which widget() is null in this loop, so they need
        // the loop after it.
        for (int i = 0; i < row->count(); ++i)
            if (QWidget* w = row->itemAt(i)->widget()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (int i = 0; i < texts->count(); ++i) texts->itemAt(i)->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(entry);
        // The action is captured as a number by value, since the sheet's result travels as a
        // QVariant. Its receiver casts the same number back to the enum.
        connect(entry, &QPushButton::clicked, list, [list, index = static_cast<int>(e.action)] {
            if (auto* layer = ui::ModalLayer::containing(list)) layer->finish(index);
        });
    }
    ui::SheetOptions options;
    options.background = AppColors::surface();
    ui::showBottomSheet(ui::OverlayHost::of(this), list, options)
        .onComplete(async::whileAlive(this, [this](const async::Future<ui::ModalResult>& done) {
            // The order of the tests matters: the value is looked at only once failure is ruled
            // out. A sheet dismissed without a choice has no result and ends here too.
            if (done.isFailed() || !done.value() || !done.value()->canConvert<int>()) return;
            run(this, requireContainer(), static_cast<OperatorMenuAction>(done.value()->toInt())).ignore();
        }));
}

// The context widget supplies the overlay host and the container supplies the data, so the action
// does not depend on a particular button. The future ends when the dialog or page is done with;
// for the returns route it is ready at once, without waiting for the visit.
async::Future<void> OperatorMenuButton::run(QWidget* context, state::ProviderContainer& c, OperatorMenuAction action) {
    switch (action) {
    case OperatorMenuAction::dailyTurnover:
        return showTurnover(context, c);
    case OperatorMenuAction::shiftSales:
        c.read(pushRouteProvider)(QStringLiteral("/home/returns"));
        return async::makeReady();
    case OperatorMenuAction::closeShift:
        return closeShift(context, c);
    case OperatorMenuAction::zReport: {
        auto* screen = new ZReportScreen;
        return pushPage(context, screen, screen->appBar());
    }
    case OperatorMenuAction::changePin:
        return changePin(context, c);
    case OperatorMenuAction::printers: {
        auto* screen = new PrintersScreen;
        return pushPage(context, screen, screen->appBar());
    }
    case OperatorMenuAction::language:
        return pickLanguage(context, c);
    case OperatorMenuAction::theme:
        return pickTheme(context, c);
    }
    // Reached only with a number that matches none of the actions, for instance from a wrong cast;
    // such a call does nothing.
    return async::makeReady();
}

// ---- turnover

ShiftSummary::ShiftSummary(const std::vector<Ticket>& sales, const std::vector<TicketReturn>& returns, double openingCash,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("shiftSummary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Both labels get fixed object names because rowTexts finds them by these. The opening cash
    // line is added without this helper and so does not appear there.
    auto addRow = [column, this](const QString& label, const QString& value, const QString& css = {}) {
        auto* row = new QHBoxLayout;
        auto* l = text(label, css);
        l->setObjectName(QStringLiteral("summaryRowLabel"));
        auto* v = text(value, css);
        v->setObjectName(QStringLiteral("summaryRowValue"));
        row->addWidget(l, 1);
        row->addWidget(v);
        column->addLayout(row);
    };
    column->addWidget(text(tolv::tr("Opening cash: {0}", amount(openingCash))));
    const auto lines = summarizeShiftSales(sales);
    if (lines.empty()) {
        column->addWidget(text(tolv::tr("No sales yet this shift"), QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted()))));
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // A long list scrolls within this height, which keeps the totals below it in view.
        scroll->setMaximumHeight(200);
        auto* box = new QWidget;
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        int r = 0;
        for (const ShiftLineSummary& line : lines) {
            auto* d = text(line.description);
            d->setMinimumWidth(0);
            // Ignored lets the description be narrower than its text, so a long article name is
            // cut instead of widening the dialog. The column's stretch then gives it the room that
            // quantity and value leave.
            d->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            grid->addWidget(d, r, 0);
            // The g format drops needless zeros: 2.0 shows as "2×" and 0.125 as "0.125×".
            grid->addWidget(text(QString::number(line.qty, 'g', 6) + QStringLiteral("×")), r, 1);
            auto* v = text(amount(line.value));
            v->setAlignment(Qt::AlignRight);
            grid->addWidget(v, r, 2);
            ++r;
        }
        grid->setColumnStretch(0, 1);
        scroll->setWidget(box);
        column->addWidget(scroll);
    }
    column->addWidget(ui::divider());
    const ShiftCashSummary summary(openingCash, returns, sales);
    // With returns the sum is shown in three steps: 100 sold and 20 returned read 100.00, -20.00
    // and 80.00. Without returns one total is enough.
    if (summary.totalReturns() > 0) {
        addRow(tolv::tr("Gross sold"), amount(summary.grossSales()));
        addRow(tolv::tr("Returns"), QStringLiteral("-") + amount(summary.totalReturns()),
               QStringLiteral("color: %1;").arg(AppColors::css(AppColors::accent())));
        addRow(tolv::tr("Net sold"), amount(summary.grossSales() - summary.totalReturns()), QStringLiteral("font-weight: 700;"));
    } else {
        addRow(tolv::tr("Total sold"), amount(summary.netSales()), QStringLiteral("font-weight: 700;"));
    }
    const auto& methods = summary.salesByMethod().entries();
    // A single payment method without returns gets no breakdown, as it would be one line under one
    // total. Any returns bring the breakdown in, even for one method.
    if (methods.size() > 1 || summary.totalReturns() > 0) {
        column->addWidget(ui::divider());
        for (const auto& m : methods) {
            QString label = m.first;
            // An empty code reads "Unspecified" and a known one gets its label. An unknown code is
            // shown as it stands, so its amount still appears in the list.
            if (label.isEmpty())
                label = tolv::tr("Unspecified");
            else if (const auto method = PaymentMethod::fromCode(label))
                label = method->label();
            addRow(label, amount(m.second));
        }
    }
    addRow(tolv::tr("Expected cash"), amount(summary.expectedCash()), QStringLiteral("font-weight: 700; font-size: 16px;"));
}

QStringList ShiftSummary::rowTexts() const {
    QStringList out;
    const auto labels = findChildren<QLabel*>(QStringLiteral("summaryRowLabel"));
    const auto values = findChildren<QLabel*>(QStringLiteral("summaryRowValue"));
    // Labels and values are matched by position, which works because addRow creates them in pairs.
    // A row reads like "Gross sold 100.00".
    for (int i = 0; i < labels.size() && i < values.size(); ++i) out << labels[i]->text() + QStringLiteral(" ") + values[i]->text();
    return out;
}

// ---- change PIN

ChangePinForm::ChangePinForm(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("changePinForm"));
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto field = [this, column](const QString& label) {
        column->addWidget(ui::label(label, QStringLiteral("fieldLabel")));
        auto* e = new QLineEdit(this);
        e->setEchoMode(QLineEdit::Password);
        // The hint only asks an on-screen keyboard for digits; a hardware keyboard can still type
        // letters. The real check of the new PIN is pinChangeProblem at saving.
        e->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
        e->setPlaceholderText(label);
        column->addWidget(e);
        return e;
    };
    current_ = field(tolv::tr("Current PIN"));
    new_ = field(tolv::tr("New PIN (4 digits)"));
    confirm_ = field(tolv::tr("Confirm new PIN"));
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("changePinError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::error())));
    error_->hide();
    column->addWidget(error_);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = ui::button(tolv::tr("Cancel"), QStringLiteral("text"), {}, this);
    save_ = ui::button(tolv::tr("Save"), QStringLiteral("filled"), {}, this);
    save_->setObjectName(QStringLiteral("changePinSave"));
    for (QPushButton* b : {cancel, save_}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Dismissing leaves the dialog without a result, while a successful save finishes it with
        // true.
        if (auto* layer = ui::ModalLayer::containing(this)) layer->dismiss();
    });
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });
    ui::setMainAction(save_);
}

// Qt counts the label as not visible while the form around it is not on screen, so a text that is
// set is returned in that case as well.
QString ChangePinForm::errorText() const { return error_->isVisible() || !error_->text().isEmpty() ? error_->text() : QString(); }

void ChangePinForm::setError(const QString& t) {
    error_->setText(t);
    error_->setVisible(!t.isEmpty());
}

async::Future<void> ChangePinForm::submit() {
    // Drops a second submit while a request is under way. There is no suspension between this test
    // and setting the flag, so two quick taps cannot both pass.
    if (saving_) co_return;
    // The new PIN and its repetition are checked before anything is sent. The current PIN is not
    // looked at here; whether it is right comes back as the request's failure.
    const QString problem = pinChangeProblem(new_->text(), confirm_->text());
    if (!problem.isEmpty()) {
        setError(tolv::tr(problem));
        co_return;
    }
    saving_ = true;
    save_->setEnabled(false);
    save_->setText(tolv::tr("Saving…"));
    setError({});
    auto repo = requireContainer().read(operatorRepositoryProvider);
    // The failure is stored so that the button is restored in one place for both outcomes, before
    // the result is judged.
    std::exception_ptr failure;
    try {
        // Everything after this wait touches the form's members, which is why the wait is bound to
        // the form.
        co_await async::whileAlive(this, repo->changeOwnPin(current_->text(), new_->text()));
    } catch (...) {
        failure = std::current_exception();
    }
    saving_ = false;
    save_->setEnabled(true);
    save_->setText(tolv::tr("Save"));
    if (failure) {
        // The dialog stays open with what was typed still in the fields, so the operator can
        // correct it and save again.
        setError(pinChangeFailureMessage(failure).text());
        co_return;
    }
    if (auto* layer = ui::ModalLayer::containing(this)) layer->finish(true);
}

}  // namespace tolv
