/*
 * Builds the note and discount dialogs and turns their answers into typed results. A button ends
 * its dialog through finishWith, which hands a QVariant to the modal layer; the waiting coroutine
 * then unpacks it, or returns none when there is no result. The line note and the invoice note
 * share noteDialog, and the two discount dialogs share DiscountEditor. In the dialog with a choice
 * of target, the drop-down position is also the index into the list from discountTargets, so both
 * must keep the same order.
 */
#include "features/sales_screens/presentation/cart_dialogs.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/sales_screens/domain/decimal_input.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

const QString kValue = QStringLiteral("value");
const QString kPercent = QStringLiteral("percent");

// Waits for the event loop, so the widget is in its dialog before it takes the focus. As the
// timer's context, w also cancels the call if it is destroyed first.
void focusSoon(QWidget* w) {
    QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
}

// Completes the modal layer that contains the widget; outside of one it does nothing.
void finishWith(QWidget* inside, const QVariant& v) {
    if (ui::ModalLayer* layer = ui::ModalLayer::containing(inside)) layer->finish(v);
}

// The segment, the number field and its error, "Remove" and "Apply": shared by the line
// discount dialog and the bill actions' one.
class DiscountEditor : public QWidget {
public:
    // Builds the controls but leaves Remove and Apply unconnected: each dialog connects them
    // itself, because one answers with a choice alone and the other adds the target.
    explicit DiscountEditor(QWidget* parent = nullptr) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* segment = new QHBoxLayout;
        segment->setSpacing(0);
        amount_ = ui::chip(tolv::tr("Amount"), true);
        amount_->setObjectName(QStringLiteral("discountAmountSegment"));
        percent_ = ui::chip(tolv::tr("Percent"), false);
        percent_->setObjectName(QStringLiteral("discountPercentSegment"));
        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        group->addButton(amount_);
        group->addButton(percent_);
        segment->addWidget(amount_, 1);
        segment->addWidget(percent_, 1);
        column->addLayout(segment);
        fieldLabel_ = ui::label({}, QStringLiteral("fieldLabel"));
        column->addWidget(fieldLabel_);
        field_ = new QLineEdit;
        field_->setObjectName(QStringLiteral("discountField"));
        field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(field_);
        error_ = new QLabel;
        error_->setObjectName(QStringLiteral("discountFieldError"));
        error_->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::error())));
        error_->setWordWrap(true);
        error_->hide();
        column->addWidget(error_);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        remove_ = ui::button(tolv::tr("Remove"), QStringLiteral("text"), QStringLiteral("error"));
        remove_->setObjectName(QStringLiteral("discountRemove"));
        apply_ = ui::button(tolv::tr("Apply"), QStringLiteral("filled"));
        apply_->setObjectName(QStringLiteral("discountApply"));
        for (QPushButton* b : {remove_, apply_}) b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(remove_);
        row->addWidget(apply_);
        column->addSpacing(6);
        column->addLayout(row);
        // The group is exclusive, so choosing either segment toggles amount_ as well; listening to
        // one button covers both.
        connect(amount_, &QPushButton::toggled, this, [this] { relabel(); });
        // textEdited fires for the operator's typing, not for the setText() in preset(). The first
        // edit after a refusal takes the error away.
        connect(field_, &QLineEdit::textEdited, this, [this] {
            error_->hide();
            ui::setError(field_, false);
        });
        ui::setMainAction(apply_);
        relabel();
        focusSoon(field_);
    }

    // Loads a stored discount into the editor, replacing what was typed. Any type other than
    // "percent" selects the amount segment.
    void preset(const QString& type, double value) {
        (type == kPercent ? percent_ : amount_)->setChecked(true);
        field_->setText(discountFieldText(value));
        error_->hide();
        relabel();
    }

    QString type() const { return percent_->isChecked() ? kPercent : kValue; }

    // The choice to apply, or none when the field's text is refused (its error shows).
    std::optional<DiscountChoice> read() {
        // Refused text gives no choice, and callers then leave the dialog open so the operator can
        // correct it.
        const DecimalInput in = parseDecimalInput(field_->text());
        if (in.refused) {
            error_->setText(tolv::tr("Enter a plain number"));
            error_->show();
            ui::setError(field_, true);
            return std::nullopt;
        }
        return DiscountChoice{type(), in.value};
    }

    QPushButton* removeButton() const { return remove_; }
    QPushButton* applyButton() const { return apply_; }

private:
    void relabel() { fieldLabel_->setText(percent_->isChecked() ? QStringLiteral("%") : tolv::tr("Value")); }

    QPushButton* amount_;
    QPushButton* percent_;
    QLabel* fieldLabel_;
    QLineEdit* field_;
    QLabel* error_;
    QPushButton* remove_;
    QPushButton* apply_;
};

// The modal layer carries a QVariant, so the choice travels as a map; choiceOf() reads the same
// two keys.
QVariant choiceValue(const DiscountChoice& c) {
    return QVariantMap{{QStringLiteral("type"), c.type}, {QStringLiteral("value"), c.value}};
}

// Extra keys are ignored, so this also reads the map to which openDiscountDialog adds "target".
DiscountChoice choiceOf(const QVariant& v) {
    const QVariantMap m = v.toMap();
    return {m.value(QStringLiteral("type")).toString(), m.value(QStringLiteral("value")).toDouble()};
}

// The texts are references, some of them to temporaries of the callers, so they must not be read
// after the co_await.
async::Future<std::optional<QString>> noteDialog(ui::OverlayHost* host, const QString& title, const QString& text,
                                                 const QString& hint, bool multiLine, const QString& objectName) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* field = nullptr;
    // The two kinds of field have different getters; textOf lets the save handler work with
    // either.
    std::function<QString()> textOf;
    if (multiLine) {
        auto* edit = new QPlainTextEdit(text);
        edit->setPlaceholderText(hint);
        // Tab moves on to the button instead of typing a tab into the note.
        edit->setTabChangesFocus(true);
        // Room for three lines: with a line spacing of 18 pixels the field is 18 * 3 + 20 = 74
        // high.
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 20);
        textOf = [edit] { return edit->toPlainText(); };
        field = edit;
    } else {
        auto* edit = new QLineEdit(text);
        edit->setPlaceholderText(hint);
        textOf = [edit] { return edit->text(); };
        field = edit;
    }
    field->setObjectName(objectName);
    column->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* save = ui::button(tolv::tr("Save"), QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("noteSave"));
    save->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(save);
    column->addSpacing(6);
    column->addLayout(row);
    // An emptied note completes with empty text, which is still a result. The caller can so tell
    // clearing a note from dismissing the dialog.
    QObject::connect(save, &QPushButton::clicked, content, [content, textOf] { finishWith(content, textOf().trimmed()); });
    // Enter saves from the one-line field; the multi-line one keeps Enter for new lines.
    ui::setMainAction(save);
    focusSoon(field);
    ui::DialogOptions o;
    o.title = title;
    o.content = content;
    o.minWidth = 340;
    o.maxWidth = 460;
    const ui::ModalResult r = co_await ui::showDialog(host, o);
    if (!r) co_return std::nullopt;
    co_return r->toString();
}

}  // namespace

std::vector<DiscountTarget> discountTargets(const Ticket& ticket) {
    std::vector<DiscountTarget> out{{tolv::tr("Whole invoice"), ticket.discountType, ticket.discountValue, std::nullopt}};
    for (int i = 0; i < int(ticket.lines.size()); ++i) {
        const TicketLine& l = ticket.lines[size_t(i)];
        out.push_back({l.description, l.discountType, l.discountValue, i});
    }
    return out;
}

async::Future<std::optional<QString>> editLineNote(ui::OverlayHost* host, const TicketLine& line) {
    return noteDialog(host, tolv::tr("Note for {0}", line.description), line.note, tolv::tr("e.g. no ice, well done"),
                      false, QStringLiteral("lineNoteField"));
}

async::Future<std::optional<QString>> openInvoiceNoteDialog(ui::OverlayHost* host, const Ticket& ticket) {
    return noteDialog(host, tolv::tr("Invoice note"), ticket.note, tolv::tr("Note for this invoice"), true,
                      QStringLiteral("invoiceNoteField"));
}

async::Future<std::optional<DiscountChoice>> editLineDiscount(ui::OverlayHost* host, const TicketLine& line) {
    auto* editor = new DiscountEditor;
    editor->setObjectName(QStringLiteral("lineDiscountEditor"));
    editor->preset(line.discountType, line.discountValue);
    // Remove does not read the field, so text that Apply would refuse cannot block it. The empty
    // type tells the caller to remove the discount.
    QObject::connect(editor->removeButton(), &QPushButton::clicked, editor,
                     [editor] { finishWith(editor, choiceValue({QString(), 0})); });
    QObject::connect(editor->applyButton(), &QPushButton::clicked, editor, [editor] {
        if (const auto c = editor->read()) finishWith(editor, choiceValue(*c));
    });
    ui::DialogOptions o;
    o.title = tolv::tr("Discount — {0}", line.description);
    o.content = editor;
    o.minWidth = o.maxWidth = 300;
    const ui::ModalResult r = co_await ui::showDialog(host, o);
    if (!r) co_return std::nullopt;
    co_return choiceOf(*r);
}

async::Future<std::optional<TargetedDiscount>> openDiscountDialog(ui::OverlayHost* host, const Ticket& ticket) {
    // The list holds copies, so the labels, values and positions shown stay the same while the
    // dialog is open, whatever happens to the ticket.
    const auto targets = discountTargets(ticket);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(ui::label(tolv::tr("Applies to"), QStringLiteral("fieldLabel")));
    auto* appliesTo = new ui::DropDown;
    appliesTo->setObjectName(QStringLiteral("discountAppliesTo"));
    for (const DiscountTarget& t : targets) appliesTo->addItem(t.label);
    column->addWidget(appliesTo);
    auto* editor = new DiscountEditor;
    column->addWidget(editor);
    // Filling the drop-down already selected entry 0, before the connection below existed, so the
    // first target is loaded by hand.
    editor->preset(targets.front().type, targets.front().value);
    // Another target brings its own stored discount into the editor; a number typed but not
    // applied is lost. The range check skips index -1, which means no selection.
    QObject::connect(appliesTo, &QComboBox::currentIndexChanged, editor, [editor, targets](int i) {
        if (i >= 0 && i < int(targets.size())) editor->preset(targets[size_t(i)].type, targets[size_t(i)].value);
    });
    // Adds the chosen position to the choice. It is read at the click, so it is the target shown
    // at that moment.
    auto finishTargeted = [content, appliesTo](const DiscountChoice& c) {
        QVariantMap m = choiceValue(c).toMap();
        m.insert(QStringLiteral("target"), appliesTo->currentIndex());
        finishWith(content, m);
    };
    QObject::connect(editor->removeButton(), &QPushButton::clicked, content,
                     [finishTargeted] { finishTargeted({QString(), 0}); });
    QObject::connect(editor->applyButton(), &QPushButton::clicked, content, [editor, finishTargeted] {
        if (const auto c = editor->read()) finishTargeted(*c);
    });
    ui::DialogOptions o;
    o.title = tolv::tr("Apply discount");
    o.content = content;
    o.minWidth = o.maxWidth = 320;
    const ui::ModalResult r = co_await ui::showDialog(host, o);
    if (!r) co_return std::nullopt;
    const int index = r->toMap().value(QStringLiteral("target")).toInt();
    // The position comes back through a QVariant and is checked before it is used as an index.
    // Position 2 gives the entry whose lineIndex is 1.
    if (index < 0 || index >= int(targets.size())) co_return std::nullopt;
    co_return TargetedDiscount{targets[size_t(index)], choiceOf(*r)};
}

}  // namespace tolv
