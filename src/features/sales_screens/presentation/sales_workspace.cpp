/*
 * Holds the common frame of a selling screen: an item browser with letter, group and category
 * chips and a search field, beside a cart in the wide layout or above a bar that opens the cart as
 * a sheet in the narrow one. buildWorkspace takes new inputs and refreshes both halves. Chips and
 * search change filters_ and then call refreshBrowser, which picks the visible items and hands
 * them to the grid. A tap or Enter goes through handleItemTap to the screen's own onAddItem.
 */
#include "features/sales_screens/presentation/sales_workspace.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include "core/errors/failure_text.h"
#include "core/functions/callables.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/sales/application/item_popularity_provider.h"
#include "features/sales/domain/pricing.h"
#include "features/sales_screens/presentation/item_grid.h"
#include "platform/async/while_alive.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

constexpr int kWideFrom = 761;  // wide layouts begin above 760

// Wraps a row of chips in a transparent scroll area of fixed height without visible scroll bars.
// The scroll area takes ownership of the content; the caller puts the result into a layout.
QScrollArea* strip(QWidget* content, int height) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(height);
    // setWidget() switches the content's background fill on, so it is switched off only after that
    // call.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Empties a chip row before it is filled again. The chip whose click led here may be among those
// removed, so widgets are hidden at once but deleted only when control is back in the event loop.
// takeAt() hands over the layout item, which is deleted here; the stretch at the end has no
// widget.
void clearRow(QHBoxLayout* row) {
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Chips and letters look small but take a finger: the rows are this high.
constexpr int kChipRow = 40;

QPushButton* compactChip(const QString& label, bool selected) {
    auto* chip = ui::chip(label, selected);
    chip->setFixedHeight(kChipRow);
    chip->setProperty("tapMinimum", kChipRow);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // 14 px keeps a light label legible on the accent.
    chip->setStyleSheet(QStringLiteral("padding: 0 12px; font-size: 14px; min-height: 0;"));
    return chip;
}

// A 20 × 20 square drawn inside a target a finger can hit.
QPushButton* letterChip(const QString& letter, bool selected) {
    auto* b = new QPushButton(ui::literal(letter));
    b->setObjectName(QStringLiteral("letterChip"));
    b->setFixedSize(kChipRow, kChipRow);
    b->setProperty("tapMinimum", kChipRow);
    b->setCursor(Qt::PointingHandCursor);
    const QColor fill = selected ? AppColors::accent() : AppColors::surfaceHigh();
    const QColor text = selected ? QColor(Qt::white) : AppColors::textSecondary();
    // (40 - 20) / 2 = 10: a margin of 10 px on each side leaves the 20 px square painted while the
    // button itself stays 40 px wide.
    const int inset = (kChipRow - 20) / 2;
    b->setStyleSheet(QStringLiteral("QPushButton { margin: %3px; background: %1; color: %2; border: none; border-radius: 5px;"
                                    " font-weight: 700; font-size: 14px; padding: 0; }")
                         .arg(AppColors::css(fill), AppColors::css(text))
                         .arg(inset));
    return b;
}

}  // namespace

CartSheet::CartSheet(CartPanelInputs inputs, std::function<std::optional<Ticket>(CartSheet&)> live, QWidget* parent)
    : state::ConsumerWidget(parent), inputs_(std::move(inputs)), live_(std::move(live)) {
    setObjectName(QStringLiteral("cartSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    panel_ = new CartPanel(this);
    column->addWidget(panel_);
    // Gives the panel the inputs from the moment of opening, so it has content before the first
    // rebuild.
    panel_->setInputs(inputs_);
}

// Starts from the inputs given at opening and replaces only the ticket when live_ returns one. If
// it returns none, the ticket from opening stays; the catalogue, the permissions and the lock
// always stay as they were at opening.
void CartSheet::rebuild() {
    CartPanelInputs in = inputs_;
    if (live_) {
        if (auto t = live_(*this)) in.ticket = std::move(t);
    }
    panel_->setInputs(std::move(in));
}

// Creates the widgets of both layouts once; afterwards refreshLayout only shows, hides and
// restyles them. in_ still holds its defaults here, so the screen stays without items until
// buildWorkspace is called.
SalesWorkspaceMixin::SalesWorkspaceMixin(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("salesWorkspace"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    outer->addLayout(main, 1);

    browser_ = new QWidget;
    browser_->setObjectName(QStringLiteral("itemBrowser"));
    auto* b = new QVBoxLayout(browser_);
    b->setContentsMargins(10, 8, 10, 0);
    b->setSpacing(0);
    auto* letterContent = new QWidget;
    letters_ = new QHBoxLayout(letterContent);
    letters_->setContentsMargins(0, 0, 0, 0);
    letters_->setSpacing(0);
    letterRow_ = strip(letterContent, kChipRow);
    b->addWidget(letterRow_);
    b->addSpacing(2);
    auto* groupContent = new QWidget;
    groups_ = new QHBoxLayout(groupContent);
    groups_->setContentsMargins(0, 0, 0, 0);
    groups_->setSpacing(5);
    groupRow_ = strip(groupContent, kChipRow);
    b->addWidget(groupRow_);
    auto* categoryContent = new QWidget;
    categories_ = new QHBoxLayout(categoryContent);
    categories_->setContentsMargins(0, 0, 0, 0);
    categories_->setSpacing(5);
    categoryRow_ = strip(categoryContent, kChipRow);
    b->addSpacing(4);
    b->addWidget(categoryRow_);
    b->addSpacing(6);
    b->addWidget(ui::divider());
    grid_ = new ItemGrid;
    b->addWidget(grid_, 1);
    // Shares the place of the grid with the same stretch; refreshBrowser shows one or the other.
    noItems_ = ui::label(tolv::tr("No items"));
    noItems_->setObjectName(QStringLiteral("noItems"));
    noItems_->setAlignment(Qt::AlignCenter);
    noItems_->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary())));
    b->addWidget(noItems_, 1);
    b->addWidget(ui::divider());
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("itemSearch"));
    search_->setPlaceholderText(tolv::tr("Search items…"));
    search_->setFixedHeight(48);
    search_->setStyleSheet(QStringLiteral("font-size: 15px;"));
    search_->addAction(ui::icon(QStringLiteral("search"), 20, AppColors::textMuted()), QLineEdit::LeadingPosition);
    auto* searchBox = new QWidget;
    auto* sb = new QVBoxLayout(searchBox);
    sb->setContentsMargins(0, 10, 0, 10);
    sb->addWidget(search_);
    b->addWidget(searchBox);
    main->addWidget(browser_, 1);

    vDivider_ = ui::divider(true);
    main->addWidget(vDivider_);
    cartBox_ = new QWidget;
    cartBox_->setObjectName(QStringLiteral("cartBox"));
    auto* cb = new QVBoxLayout(cartBox_);
    cb->setContentsMargins(0, 0, 0, 0);
    cart_ = new CartPanel;
    cb->addWidget(cart_);
    main->addWidget(cartBox_);

    hDivider_ = ui::divider();
    outer->addWidget(hDivider_);
    bottomBar_ = new QPushButton;
    bottomBar_->setObjectName(QStringLiteral("cartBottomBar"));
    bottomBar_->setFixedHeight(56);
    bottomBar_->setCursor(Qt::PointingHandCursor);
    auto* bar = new QHBoxLayout(bottomBar_);
    bar->setContentsMargins(16, 0, 16, 0);
    barCaption_ = new QLabel;
    barCaption_->setObjectName(QStringLiteral("bottomBarCaption"));
    barTotal_ = new QLabel;
    barTotal_->setObjectName(QStringLiteral("bottomBarTotal"));
    bar->addWidget(barCaption_, 1);
    bar->addWidget(barTotal_);
    outer->addWidget(bottomBar_);
    connect(bottomBar_, &QPushButton::clicked, this, &SalesWorkspaceMixin::openCartSheet);

    // Clearing the field in code takes this path too, so filters_.searchText follows the field
    // without further care.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filters_.searchText = text;
        refreshBrowser();
    });
    // Enter adds the first item the search shows.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // Enter does not pass through the grid's tap handler, so the lock is checked here again;
        // front() also needs a list that is not empty.
        if (in_.locked || grid_->tiles().empty()) return;
        handleItemTap(*grid_->tiles().front());
    });
    refreshLayout();
}

SalesWorkspaceMixin::~SalesWorkspaceMixin() = default;

// Takes the popularity counts once, when the store first has them, and returns early from then on.
// Items sold later are still recorded in the store but do not change the snapshot, so tiles do not
// move under the operator's finger.
void SalesWorkspaceMixin::rebuild() {
    if (popularitySnapshot_) return;
    const auto& store = watch(itemPopularityProvider);
    if (store.isData() && store.value() && *store.value()) {
        popularitySnapshot_ = (*store.value())->counts();
        refreshBrowser();
    }
}

// The browser is refreshed right after the inputs are replaced, because the grid holds bare
// pointers to items that may belong to the previous catalogue.
void SalesWorkspaceMixin::buildWorkspace(WorkspaceInputs inputs) {
    in_ = std::move(inputs);
    refreshBrowser();
    refreshLayout();
}

std::vector<const PosItem*> SalesWorkspaceMixin::visibleItems(const SalesCatalog& catalog) {
    // Until the counts arrive the model gets nullptr and has to manage without popularity.
    return model_.visibleItems(catalog, popularitySnapshot_ ? &*popularitySnapshot_ : nullptr, filters_);
}

QStringList SalesWorkspaceMixin::existingLetters(const SalesCatalog& catalog) {
    return model_.existingLetters(catalog, popularitySnapshot_ ? &*popularitySnapshot_ : nullptr);
}

double SalesWorkspaceMixin::priceFor(const PosItem& item, const Ticket& ticket, const SalesCatalog& catalog) const {
    return priceForCode(item, ticket.customerCode, catalog, 1);
}

// Returns a copy of the lines in the same order and number, with unit prices for the given
// customer. The price is asked for the line's own quantity. A line that is not repriceable, or for
// which the pricer has no price, keeps its unit price.
std::vector<TicketLine> SalesWorkspaceMixin::repriceLines(const std::vector<TicketLine>& lines,
                                                          const QString& customerCode,
                                                          const SalesCatalog& catalog) const {
    const Pricer p = pricerFor(customerCode, catalog);
    std::vector<TicketLine> out;
    out.reserve(lines.size());
    for (const TicketLine& l : lines) {
        TicketLine copy = l;
        if (l.isRepriceable())
            if (const auto price = p(l.itemCode, l.qty)) copy.unitPrice = *price;
        out.push_back(std::move(copy));
    }
    return out;
}

// Rebuilds the three chip rows from the catalogue and the filters. Chips do not change their own
// look when tapped: they change filters_ and call refreshBrowser, which comes back here and
// creates them anew with the right one selected.
void SalesWorkspaceMixin::refreshChips() {
    const SalesCatalog& cat = in_.catalog;
    const QStringList letters = existingLetters(cat);
    const auto groups = cat.visibleGroups();
    // Categories exist only within a chosen group; without one the list is empty and the row is
    // hidden below.
    const auto cats = filters_.group ? categoriesOfGroup(cat, *filters_.group) : std::vector<ItemCategory>{};
    // Rebuilt only when what they show changes, not on every keystroke.
    QString key = letters.join(QString()) + QLatin1Char('|') + filters_.letter.value_or(QString()) +
                  QLatin1Char('|') + filters_.group.value_or(QString()) + QLatin1Char('|') +
                  filters_.category.value_or(QString()) + QLatin1Char('|') + tolv::tr("All");
    // With letters A and B, B selected and no group, the key so far is AB|B|||All. Anything else
    // the chips come to show must be added to it, or they will go stale.
    for (const auto& g : groups) key += g.code + QLatin1Char(',') + g.description + QLatin1Char(';');
    for (const auto& c : cats) key += c.key + QLatin1Char(',') + c.description + QLatin1Char(';');
    // The colours are written into the chips' style sheets, so a change of theme has to rebuild
    // them as well.
    key += QString::number(int(AppColors::themeId()));
    if (key == chipsKey_) return;
    chipsKey_ = key;

    clearRow(letters_);
    for (const QString& letter : letters) {
        auto* chip = letterChip(letter, filters_.letter == letter);
        connect(chip, &QPushButton::clicked, this, [this, letter] {
            // A second tap on the selected letter clears the letter filter.
            if (filters_.letter == letter) filters_.letter.reset();
            else filters_.letter = letter;
            refreshBrowser();
        });
        letters_->addWidget(chip);
    }
    letters_->addStretch(1);
    letterRow_->setVisible(!letters.isEmpty());

    clearRow(groups_);
    auto* all = compactChip(tolv::tr("All"), !filters_.group);
    all->setObjectName(QStringLiteral("groupChipAll"));
    connect(all, &QPushButton::clicked, this, [this] {
        filters_.group.reset();
        // A category belongs to its group, so it goes whenever the group changes. Left in place,
        // it would go on filtering with no chip on screen to show it.
        filters_.category.reset();
        refreshBrowser();
    });
    groups_->addWidget(all);
    for (const ItemGroup& g : groups) {
        auto* chip = compactChip(g.description, filters_.group == g.code);
        chip->setObjectName(QStringLiteral("groupChip"));
        connect(chip, &QPushButton::clicked, this, [this, code = g.code] {
            filters_.group = code;
            filters_.category.reset();
            refreshBrowser();
        });
        groups_->addWidget(chip);
    }
    groups_->addStretch(1);

    clearRow(categories_);
    categoryRow_->setVisible(!cats.empty());
    if (!cats.empty()) {
        auto* allCats = compactChip(tolv::tr("All"), !filters_.category);
        connect(allCats, &QPushButton::clicked, this, [this] {
            filters_.category.reset();
            refreshBrowser();
        });
        categories_->addWidget(allCats);
        for (const ItemCategory& c : cats) {
            auto* chip = compactChip(c.description, filters_.category == c.key);
            chip->setObjectName(QStringLiteral("categoryChip"));
            connect(chip, &QPushButton::clicked, this, [this, key = c.key] {
                filters_.category = key;
                refreshBrowser();
            });
            categories_->addWidget(chip);
        }
        categories_->addStretch(1);
    }
    // The look's chips may be taller than the rows' nominal height: the rows follow them.
    auto fit = [](QWidget* row, QHBoxLayout* chips) { row->setFixedHeight(std::max(kChipRow, chips->sizeHint().height())); };
    // The letter row needs no fitting: its chips have the fixed size kChipRow.
    fit(groupRow_, groups_);
    fit(categoryRow_, categories_);
}

// Brings chips and grid in line with in_ and filters_. It runs after each change of a filter or
// the search text, after new inputs, and once when the popularity counts arrive.
void SalesWorkspaceMixin::refreshBrowser() {
    refreshChips();
    const auto items = visibleItems(in_.catalog);
    // An open ticket decides the customer whose prices are shown; the screen's own customer code
    // counts only while there is no ticket.
    const std::optional<QString> customer = in_.ticket ? std::optional<QString>(in_.ticket->customerCode) : in_.customerCode;
    // The price function outlives this call and is copied along with the grid's data, so it shares
    // one catalogue of its own and does not refer to in_.
    auto catalog = std::make_shared<const SalesCatalog>(in_.catalog);
    TilePrice price = [catalog, customer](const PosItem& item) { return priceForCode(item, customer, *catalog, 1); };
    std::function<void(const PosItem&)> onTap;
    // While locked the grid gets no handler at all, so its tiles ignore taps and reactsToTaps() is
    // false.
    if (!in_.locked) onTap = async::whileAlive(this, [this](const PosItem& item) { handleItemTap(item); });
    grid_->setTiles(items, std::move(price), std::move(onTap));
    grid_->setVisible(!items.empty());
    noItems_->setVisible(items.empty());
}

void SalesWorkspaceMixin::handleItemTap(const PosItem& item) {
    // onAddItem may lead to new inputs, and the catalogue that the reference points into may go
    // with the old ones. The code is still needed afterwards, hence the copy.
    const PosItem copy = item;
    if (in_.onAddItem) in_.onAddItem(copy).ignore();
    const auto& store = read(itemPopularityProvider);
    // Counted without waiting for the item to be added, so a failed add counts too.
    if (store.isData() && store.value() && *store.value()) (*store.value())->record(copy.code);
    // Comes last because clearing the field refreshes the browser and replaces the grid's tiles
    // and handler.
    if (!filters_.searchText.isEmpty()) search_->clear();
}

// Copies the callbacks and makes the five below close the sheet before they act; the others are
// passed on as they are. With an empty closeSheet, as for the cart in the wide layout, the action
// simply runs.
CartCallbacks SalesWorkspaceMixin::wrappedCallbacks(const std::function<void()>& closeSheet) const {
    CartCallbacks cb = in_.callbacks;
    auto wrap = [closeSheet](std::function<void()> f) -> std::function<void()> {
        // An unset callback stays unset; a wrapper around it would look like an action that is on
        // offer.
        if (!f) return {};
        return [closeSheet, f] {
            if (closeSheet) closeSheet();
            f();
        };
    };
    cb.onCreateInvoice = wrap(cb.onCreateInvoice);
    cb.onCancel = wrap(cb.onCancel);
    cb.onSplit = wrap(cb.onSplit);
    cb.onTransfer = wrap(cb.onTransfer);
    cb.onMerge = wrap(cb.onMerge);
    return cb;
}

// Chooses between the wide and narrow layouts from the current width and fills in whichever cart
// display belongs to it. It runs on new inputs as well as on resizing, so it also carries the
// ticket's contents to the cart panel and the bottom bar.
void SalesWorkspaceMixin::refreshLayout() {
    wide_ = width() >= kWideFrom;
    sideNav_ = wide_ && SmartNavShell::visible(this);
    const bool smart = AppColors::isSmart();
    // The wide layout shows its own cart: a sheet left open from the narrow one goes.
    if (wide_ && cartSheet_) cartSheet_->dismiss();
    cartBox_->setVisible(wide_);
    vDivider_->setVisible(wide_ && !smart);
    hDivider_->setVisible(!wide_);
    bottomBar_->setVisible(!wide_);
    if (wide_) {
        // The extra 10 px are taken up by the right margin set on the next line, so the smart
        // panel itself is 392 px wide.
        cartBox_->setFixedWidth(smart ? 392 + 10 : 380);
        cartBox_->layout()->setContentsMargins(smart ? 0 : 0, smart ? 8 : 0, smart ? 10 : 0, smart ? 8 : 0);
        if (smart) {
            // Lets the panel paint the background and border given in its style sheet, which a
            // plain QWidget subclass does not do by itself.
            cart_->setAttribute(Qt::WA_StyledBackground, true);
            cart_->setStyleSheet(QStringLiteral("#cartPanel { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                     .arg(AppColors::css(AppColors::surface()), AppColors::css(AppColors::cardBorder())));
            // The card's border and rounded corners stay clear of what it holds.
            cart_->layout()->setContentsMargins(1, 4, 1, 4);
        } else {
            // The look can change while the screen is open, so the card's style and margins are
            // taken back explicitly.
            cart_->setStyleSheet(QString());
            cart_->layout()->setContentsMargins(0, 0, 0, 0);
        }
        cart_->setInputs(cartInputs(sideNav_, wrappedCallbacks(nullptr)));
    }
    // Read after setInputs, so that the side navigation gets the actions for the current ticket;
    // without side navigation the empty list withdraws them.
    billActions_->setValue(sideNav_ ? cart_->billActions() : std::vector<SmartNavAction>{});
    // Read on every build, so that a change of look repaints the bar too.
    bottomBar_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: %1; text-align: left; }")
                                  .arg(AppColors::css(AppColors::surface())));
    // The caption has three cases: an empty ticket shows the screen's emptyLabel or else its own
    // label, a filled one its count and label, and no ticket at all emptyLabel or "Cart". The
    // count is of lines, not quantities: 3 lines on a ticket labelled "Table 5" read "3 items ·
    // Table 5".
    if (in_.ticket && in_.ticket->lines.empty()) {
        barCaption_->setText(in_.emptyLabel.value_or(in_.ticket->label));
        barTotal_->setText(QString::number(in_.ticket->total(), 'f', 2));
    } else if (in_.ticket) {
        barCaption_->setText(tolv::tr("{0} items · {1}", int(in_.ticket->lines.size()), in_.ticket->label));
        barTotal_->setText(QString::number(in_.ticket->total(), 'f', 2));
    } else {
        barCaption_->setText(in_.emptyLabel.value_or(tolv::tr("Cart")));
        barTotal_->setText(QStringLiteral("0.00"));
    }
    const QString barText = QStringLiteral("color: %1; font-size: 15px; font-weight: 700;")
                                .arg(AppColors::css(AppColors::textPrimary()));
    barCaption_->setStyleSheet(barText);
    barTotal_->setStyleSheet(barText);
}

CartPanelInputs SalesWorkspaceMixin::cartInputs(bool sideNavActions, CartCallbacks callbacks) const {
    CartPanelInputs ci;
    ci.ticket = in_.ticket;
    ci.catalog = in_.catalog;
    ci.locked = in_.locked;
    ci.permissions = in_.permissions;
    ci.online = in_.online;
    ci.sideNavActions = sideNavActions;
    ci.callbacks = std::move(callbacks);
    ci.preOrder = in_.preOrder;
    ci.lockNote = in_.lockNote;
    return ci;
}

// Opens the cart over the narrow layout. The callbacks must be able to close the sheet, but they
// are needed to create it, before its layer exists. They therefore share a holder that is filled
// once the sheet is shown. It holds a QPointer, so closing a sheet that is already gone does
// nothing.
void SalesWorkspaceMixin::openCartSheet() {
    auto holder = std::make_shared<QPointer<ui::ModalLayer>>();
    auto close = [holder] {
        if (*holder) (*holder)->dismiss();
    };
    auto* sheet = new CartSheet(cartInputs(false, wrappedCallbacks(close)), in_.liveTicket);
    // Uses the same 0.85 as maxHeightFraction below; in a window 1000 px high the sheet is 850 px.
    // Change both together.
    const int h = int(window()->height() * 0.85);
    sheet->setFixedHeight(h);
    ui::SheetOptions o;
    o.maxHeightFraction = 0.85;
    auto result = ui::showBottomSheet(ui::OverlayHost::of(this), sheet, o);
    *holder = ui::ModalLayer::containing(sheet);
    // Remembered so that refreshLayout can dismiss the sheet when the window becomes wide.
    cartSheet_ = *holder;
    result.ignore();
}

void SalesWorkspaceMixin::showFiscalSuccess(const QString& message) {
    // A sale can finish after the operator has moved to another screen; a hidden workspace shows
    // no bar.
    if (!isVisible()) return;
    ui::BarOptions bar;
    bar.text = message;
    // White reads on a deeper shade of the success colour.
    bar.background = AppColors::success().darker(135);
    bar.foreground = Qt::white;
    ui::showTransientBar(ui::OverlayHost::of(this), bar);
}

void SalesWorkspaceMixin::showQueued(const QString& message) {
    if (!isVisible()) return;
    ui::BarOptions bar;
    bar.text = message;
    bar.background = AppColors::accent();
    bar.foreground = Qt::white;
    ui::showTransientBar(ui::OverlayHost::of(this), bar);
}

// Shows a failed fiscal call in the error colour. The error has to be rethrown to learn its type:
// a CallableException shows its message, or its code if the message is empty, and everything else
// goes through failureText. The pointer must hold an exception, since rethrowing a null one is
// undefined.
void SalesWorkspaceMixin::showFiscalError(std::exception_ptr error) {
    if (!isVisible()) return;
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const CallableException& e) {
        text = e.message().isEmpty() ? e.code() : e.message();
    } catch (...) {
        text = failureText(error);
    }
    ui::BarOptions bar;
    bar.text = text;
    bar.background = AppColors::error();
    bar.foreground = Qt::white;
    ui::showTransientBar(ui::OverlayHost::of(this), bar);
}

void SalesWorkspaceMixin::resizeEvent(QResizeEvent* e) {
    state::ConsumerWidget::resizeEvent(e);
    // Lays out again only when a boundary is crossed, such as 760 to 761 px, or when the side
    // navigation appears or goes in the wide layout; other resizes are left to Qt's layouts.
    if ((width() >= kWideFrom) != wide_ || (wide_ && SmartNavShell::visible(this)) != sideNav_) refreshLayout();
}

void SalesWorkspaceMixin::showEvent(QShowEvent* e) {
    state::ConsumerWidget::showEvent(e);
    // Only the first showing moves the focus to the search field; coming back to the screen leaves
    // it where it was.
    if (!focused_) {
        focused_ = true;
        // Waits for the event loop, so that the focus is set after the show event has been
        // handled. With search_ as context, the call is dropped if the field is destroyed first.
        QTimer::singleShot(0, search_, [s = search_] { s->setFocus(Qt::OtherFocusReason); });
    }
}

}  // namespace tolv
