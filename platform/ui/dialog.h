#pragma once
// A modal dialog in the window: title, content (text or a widget) and a row of action
// buttons. Each action closes it with its value; tapping outside or Esc closes it with
// none, which callers treat as cancel. Enter chooses the main action: the one filled
// action, or a lone action, unless it carries the error tone.
#include <QColor>
#include <QString>
#include <QVariant>
#include <vector>

#include "platform/ui/modal_layer.h"

class QPushButton;

namespace ui {

struct DialogAction {
    QString label;
    QVariant value;               // what the dialog completes with
    QString variant = "text";     // "text", "filled" or "outlined"
    QString tone;                 // "", "error", "success" or "info"
};

struct DialogOptions {
    QString title;
    QString text;                 // shown when there is no content widget
    QWidget* content = nullptr;   // owned by the dialog
    std::vector<DialogAction> actions;
    bool dismissible = true;
    int maxWidth = 560;
    int minWidth = 280;
};

class Dialog : public ModalLayer {
    Q_OBJECT
public:
    Dialog(OverlayHost* host, const DialogOptions& options);
    QPushButton* actionButton(int index) const;
    void showDialog() { open(); }

protected:
    QRect panelGeometry() const override;

private:
    DialogOptions options_;
    QList<QPushButton*> buttons_;
};

async::Future<ModalResult> showDialog(OverlayHost* host, const DialogOptions& options);

// Two actions, cancel (a text button) and confirm (a filled button, coloured by tone);
// true only when confirm was chosen.
async::Future<bool> confirm(OverlayHost* host, const QString& title, const QString& text, const QString& cancelLabel,
                            const QString& confirmLabel, const QString& confirmTone = {});

}  // namespace ui
