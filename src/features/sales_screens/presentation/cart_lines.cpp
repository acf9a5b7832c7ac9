/*
 * Draws the cart's lines as rows under section headings, each row with the controls its callbacks
 * allow. CartLines::setTicket takes the layout apart and fills it again from lineSections, putting
 * back old rows whose line and controls are unchanged when reuse is allowed. A row is not updated
 * after it is built: a changed line gets a new row. Taps only report: a quantity goes straight to
 * its callback, a note or a discount goes there after its dialog.
 */
#include "features/sales_screens/presentation/cart_lines.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>

#include "core/i18n/app_lang.h"
#include "core/i18n/quantity_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/sales_screens/domain/cart_rules.h"
#include "features/sales_screens/presentation/cart_dialogs.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

QString money(double v) { return QString::number(v, 'f', 2); }

QLabel* styled(const QString& text, const QColor& colour, int px, const QString& extra = {}) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3").arg(AppColors::css(colour)).arg(px).arg(extra));
    return l;
}

// Line controls are tapped in a hurry: each takes a finger.
constexpr QSize kLineControl(40, 44);

ui::IconButton* stepper(const QString& glyph, const QString& name) {
    auto* b = new ui::IconButton(glyph);
    b->setObjectName(name);
    b->setIconPixelSize(20);
    b->setFixedSize(kLineControl);
    return b;
}

}  // namespace

// One bit per control: 1 for quantity, 2 for note, 4 for discount, so quantity and discount
// without note give 5. Rows are compared by this number because std::function objects cannot be
// compared with each other.
int CartLineRow::controlsOf(const LineCallbacks& cb) {
    return (cb.onChangeQty ? 1 : 0) | (cb.onSetLineNote ? 2 : 0) | (cb.onChangeLineDiscount ? 4 : 0);
}

// The line and the callbacks are copied into the row and its click handlers. A row that setTicket
// keeps therefore goes on calling the callbacks it was built with.
CartLineRow::CartLineRow(const TicketLine& line, const LineCallbacks& cb, QWidget* parent)
    : QWidget(parent), line_(line), controls_(controlsOf(cb)) {
    setObjectName(QStringLiteral("cartLineRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 8, 2);
    row->setSpacing(2);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* description = styled(line.description, AppColors::textPrimary(), 14, QStringLiteral("font-weight: 600;"));
    description->setWordWrap(true);
    text->addWidget(description);
    text->addWidget(styled(tolv::tr("{0} each", money(line.unitPrice)), AppColors::textMuted(), 12));
    if (!line.note.isEmpty()) {
        auto* note = styled(line.note, AppColors::accentText(), 12, QStringLiteral("font-style: italic;"));
        note->setWordWrap(true);
        text->addWidget(note);
    }
    row->addLayout(text, 1);

    if (cb.onChangeLineDiscount) {
        auto* discount = new ui::IconButton(QStringLiteral("percent"), tolv::tr("Discount"));
        discount->setObjectName(QStringLiteral("lineDiscountButton"));
        discount->setIconPixelSize(20);
        discount->setFixedSize(kLineControl);
        // The accent colour marks a line that already has a discount.
        discount->setColour(line.discountAmount() > 0 ? AppColors::accent() : AppColors::textMuted());
        connect(discount, &QAbstractButton::clicked, this, [this, line, on = cb.onChangeLineDiscount] {
            // The continuation captures the line and the callback but not the row: the cart may be
            // rebuilt while the dialog is open, and the row may be gone when the answer comes.
            editLineDiscount(ui::OverlayHost::of(this), line).then([line, on](const std::optional<DiscountChoice>& c) {
                // None means dismissed, and nothing is reported. Remove does report, with an empty
                // type and 0.
                if (c) on(line, c->type, c->value);
            }).ignore();
        });
        row->addWidget(discount);
    }
    if (cb.onSetLineNote) {
        auto* note = new ui::IconButton(QStringLiteral("edit_note"), tolv::tr("Note"));
        note->setObjectName(QStringLiteral("lineNoteButton"));
        note->setIconPixelSize(20);
        note->setFixedSize(kLineControl);
        note->setColour(AppColors::textSecondary());
        connect(note, &QAbstractButton::clicked, this, [this, line, on = cb.onSetLineNote] {
            editLineNote(ui::OverlayHost::of(this), line).then([line, on](const std::optional<QString>& n) {
                // An empty note is reported too, as that is how a note is cleared.
                if (n) on(line, *n);
            }).ignore();
        });
        row->addWidget(note);
    }
    if (cb.onChangeQty) {
        auto* minus = stepper(QStringLiteral("remove"), QStringLiteral("qtyMinus"));
        auto* plus = stepper(QStringLiteral("add"), QStringLiteral("qtyPlus"));
        auto* qty = styled(quantityText(line.qty), AppColors::textPrimary(), 14, QStringLiteral("font-weight: 700;"));
        qty->setObjectName(QStringLiteral("lineQty"));
        qty->setMinimumWidth(24);
        qty->setAlignment(Qt::AlignCenter);
        // Reports the new quantity, not the step. There is no lower bound here: minus on a
        // quantity of 1 reports 0, and the callback decides what that means.
        connect(minus, &QAbstractButton::clicked, this, [line, on = cb.onChangeQty] { on(line, line.qty - 1); });
        connect(plus, &QAbstractButton::clicked, this, [line, on = cb.onChangeQty] { on(line, line.qty + 1); });
        row->addWidget(minus);
        row->addWidget(qty);
        row->addWidget(plus);
    } else {
        // Without the callback the quantity is plain text, such as "2×", under the same object
        // name as between the steppers.
        auto* qty = styled(quantityText(line.qty) + QStringLiteral("×"), AppColors::textSecondary(), 14);
        qty->setObjectName(QStringLiteral("lineQty"));
        row->addWidget(qty);
    }
    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(0);
    const double gross = line.lineTotal();
    const double cut = line.discountAmount();
    // A line of 10.00 with 2.50 off shows 10.00 struck through above 7.50. The object name
    // "lineAmount" goes to the amount after the discount in both branches.
    if (cut > 0) {
        amounts->addWidget(styled(money(gross), AppColors::textMuted(), 11, QStringLiteral("text-decoration: line-through;")),
                           0, Qt::AlignRight);
        auto* net = styled(money(gross - cut), AppColors::accentText(), 14, QStringLiteral("font-weight: 700;"));
        net->setObjectName(QStringLiteral("lineAmount"));
        amounts->addWidget(net, 0, Qt::AlignRight);
    } else {
        auto* amount = styled(money(gross), AppColors::textPrimary(), 14, QStringLiteral("font-weight: 700;"));
        amount->setObjectName(QStringLiteral("lineAmount"));
        amounts->addWidget(amount, 0, Qt::AlignRight);
    }
    auto* amountBox = new QWidget;
    amountBox->setLayout(amounts);
    // The minimum width keeps the controls of rows with short amounts in line with each other.
    amountBox->setMinimumWidth(64);
    row->addWidget(amountBox);
}

CartLines::CartLines(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cartLines"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 2, 0, 2);
    column_->setSpacing(0);
}

void CartLines::setTicket(const Ticket& ticket, const LineCallbacks& cb) {
    const auto sections = lineSections(ticket);
    // A counter ticket without headings keeps the rows of lines that did not change, so a
    // tap on a long ticket builds one row, not all of them.
    QString key = QString::number(int(AppColors::themeId())) + QLatin1Char('|') + QString::number(int(AppI18n::lang())) +
                  QLatin1Char('|') + QString::number(CartLineRow::controlsOf(cb));
    // The key holds the theme, the language, the controls and the sequence of sections, for
    // example "0|1|7|0:0;" for one section with all three controls. Colours and texts are fixed
    // when a row is built, so a new theme or language has to rebuild every row.
    for (const LineSection& s : sections) key += QString::number(int(s.heading)) + QLatin1Char(':') + QString::number(s.round) + QLatin1Char(';');
    // A ticket with a table is rebuilt in full each time.
    const bool reusable = key == key_ && !ticket.tableId;
    key_ = key;
    std::vector<CartLineRow*> old;
    // Empties the layout completely, including the stretch added at the end of the previous call;
    // otherwise the stretches would pile up between the rows.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (auto* row = qobject_cast<CartLineRow*>(w); row && reusable) old.push_back(row);
            else {
                // deleteLater() acts only back in the event loop, so the widget is hidden now to
                // keep it from showing among the new rows. Deleting it directly would be wrong if
                // this call came from its own click.
                w->hide();
                w->deleteLater();
            }
        }
        // Frees the layout's item, not the widget: a row kept in old remains a child of this
        // widget.
        delete item;
    }
    // Hands out the first old row with the same controls and an equal line, and takes it off the
    // list, so two equal lines never share one row.
    auto take = [&old](const TicketLine& line, int controls) -> CartLineRow* {
        for (auto it = old.begin(); it != old.end(); ++it)
            if ((*it)->controls() == controls && (*it)->line() == line) {
                CartLineRow* row = *it;
                old.erase(it);
                return row;
            }
        return nullptr;
    };
    for (const LineSection& section : sections) {
        if (section.heading == LineSection::Heading::sentRound) {
            auto* h = styled(tolv::tr("Order {0} · sent", section.round), AppColors::textMuted(), 12,
                             QStringLiteral("font-weight: 600; padding: 4px 12px 0px 12px;"));
            h->setObjectName(QStringLiteral("sentRoundHeading"));
            column_->addWidget(h);
        } else if (section.heading == LineSection::Heading::pending) {
            auto* h = styled(tolv::tr("New — not sent yet"), AppColors::accentText(), 12,
                             QStringLiteral("font-weight: 600; padding: 4px 12px 0px 12px;"));
            h->setObjectName(QStringLiteral("pendingHeading"));
            column_->addWidget(h);
        }
        LineCallbacks rowCb = cb;
        // Lines of a section that is not editable lose quantity and note but keep the discount:
        // controls 7 become 4.
        if (!section.editable) {
            rowCb.onChangeQty = nullptr;
            rowCb.onSetLineNote = nullptr;
        }
        for (int i : section.lineIndexes) {
            const TicketLine& line = ticket.lines[size_t(i)];
            // The match uses the section's own controls, not those of cb, so a row with steppers
            // is never reused where they are not allowed.
            CartLineRow* row = take(line, CartLineRow::controlsOf(rowCb));
            column_->addWidget(row ? row : new CartLineRow(line, rowCb));
        }
    }
    // What is left belongs to lines that changed or are no longer on the ticket.
    for (CartLineRow* row : old) {
        row->hide();
        row->deleteLater();
    }
    // Takes the spare height, so a short ticket keeps its rows at the top.
    column_->addStretch(1);
}

}  // namespace tolv
