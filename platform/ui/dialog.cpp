/*
 * Builds a centred modal panel from a set of options and reports the chosen action's value through
 * a future. The constructor fills the panel's layout and connects each button to finish();
 * panelGeometry() then sizes the panel from that layout and the window. confirm() is a thin layer
 * over showDialog() that reduces the result to a bool.
 */
#include "platform/ui/dialog.h"
#include "platform/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/painting.h"
#include "platform/ui/theme.h"

namespace ui {

namespace {

class DialogPanel : public QWidget {
public:
    DialogPanel() { setObjectName(QStringLiteral("ui_dialogPanel")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& m = currentMetrics();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m.dialogRadius, m.dialogRadius);
        p.fillPath(path, m.dialogBackground);
    }
};

// The action Enter chooses, or -1: a destructive action is only ever tapped.
int mainActionOf(const std::vector<DialogAction>& actions) {
    // Confirm's text and filled pair gives index 1, and a single text action gives 0. Two filled
    // actions, or several with none filled, give -1, as does a chosen action with the error tone.
    int filled = -1;
    int count = 0;
    for (int i = 0; i < int(actions.size()); ++i)
        if (actions[size_t(i)].variant == QLatin1String("filled")) {
            filled = i;
            ++count;
        }
    const int main = count == 1 ? filled : (count == 0 && actions.size() == 1 ? 0 : -1);
    return main >= 0 && actions[size_t(main)].tone != QLatin1String("error") ? main : -1;
}

}  // namespace

Dialog::Dialog(OverlayHost* host, const DialogOptions& options)
    : ModalLayer(host, OverlayHost::Layer::Dialog, new DialogPanel), options_(options) {
    setObjectName(QStringLiteral("ui_dialog"));
    setBarrierDismissible(options.dismissible);
    setEscapeDismisses(options.dismissible);

    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    if (!options.title.isEmpty()) {
        auto* title = new QLabel(options.title);
        title->setObjectName(QStringLiteral("dialogTitle"));
        title->setProperty("textStyle", "headlineSmall");
        title->setWordWrap(true);
        layout->addWidget(title);
    }
    // A content widget takes precedence over text; adding it to the layout makes it a child of the
    // panel.
    if (options.content) {
        layout->addWidget(options.content);
    } else if (!options.text.isEmpty()) {
        auto* text = new QLabel(options.text);
        text->setObjectName(QStringLiteral("dialogText"));
        text->setProperty("textStyle", "bodyMedium");
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }
    if (!options.actions.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        for (const DialogAction& action : options.actions) {
            auto* button = new QPushButton(literal(action.label));
            button->setProperty("variant", action.variant);
            if (!action.tone.isEmpty()) button->setProperty("tone", action.tone);
            button->setAutoDefault(true);  // Enter presses the focused action
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            // Copied for the lambda, since action refers into the caller's options, which may be
            // gone by the time of the click.
            const QVariant value = action.value;
            connect(button, &QPushButton::clicked, this, [this, value] { finish(value); });
            row->addWidget(button);
            // One button is appended per action, so positions here match options.actions;
            // setMainAction() below and actionButton() rely on that.
            buttons_.append(button);
        }
        layout->addSpacing(8);
        layout->addLayout(row);
        if (const int main = mainActionOf(options.actions); main >= 0) setMainAction(buttons_[main]);
    }
}

// An index out of range returns null.
QPushButton* Dialog::actionButton(int index) const { return buttons_.value(index, nullptr); }

// Keeps at least 40 pixels free at each side and 24 above and below. For a 1000 pixel window and a
// 700 pixel line of text, the hint is 750 and the default maximum cuts the width to 560.
QRect Dialog::panelGeometry() const {
    const int avail = std::max(0, width() - 80);
    // Wrapped labels report a narrow hint; like the toolkit, size for their unwrapped
    // text, so a dialog grows to its maximum width before it wraps.
    int hint = panel()->layout()->totalSizeHint().width();
    const QMargins margins = panel()->layout()->contentsMargins();
    // The search is recursive, so wrapping labels inside a content widget also widen the dialog.
    for (const QLabel* label : panel()->findChildren<QLabel*>()) {
        if (!label->wordWrap()) continue;
        int longest = 0;
        // Line breaks in the text are kept, so only its longest single line counts.
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
        hint = std::max(hint, longest + margins.left() + margins.right() + 2);
    }
    // The window has the last word: at 300 pixels wide only 220 are available, which wins over a
    // minimum of 280.
    const int w = std::min({std::max(options_.minWidth, hint), options_.maxWidth, avail});
    const QLayout* layout = panel()->layout();
    // Wrapped text gets taller as it gets narrower, so the height is asked for only once the width
    // is settled.
    int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
    h = std::min(h, std::max(0, height() - 48));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

async::Future<ModalResult> showDialog(OverlayHost* host, const DialogOptions& options) {
    if (!host) {
        // The dialog would have owned the content, so without a host it is freed here.
        delete options.content;
        return async::makeReady(ModalResult{});
    }
    auto* dialog = new Dialog(host, options);
    auto result = dialog->result();
    dialog->showDialog();
    return result;
}

async::Future<bool> confirm(OverlayHost* host, const QString& title, const QString& text, const QString& cancelLabel,
                            const QString& confirmLabel, const QString& confirmTone) {
    DialogOptions o;
    o.title = title;
    o.text = text;
    // Confirm is the only filled action, so Enter chooses it unless confirmTone is "error".
    o.actions = {{cancelLabel, false, "text", {}}, {confirmLabel, true, "filled", confirmTone}};
    // Dismissal leaves no value and cancel gives false, so both come out as false.
    return showDialog(host, o).then([](const ModalResult& r) { return r.has_value() && r->toBool(); });
}

}  // namespace ui
