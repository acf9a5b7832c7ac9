#pragma once
// A modal bottom sheet: slides up from the bottom edge over a scrim. Tapping outside
// or Esc dismisses it with no result; its content closes it with a value through
// ModalLayer::containing(widget)->finish(value).
#include <QColor>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariant>

#include "platform/ui/modal_layer.h"

namespace ui {

struct SheetOptions {
    QColor background;   // invalid: the theme's sheet background
    int maxWidth = 640;  // the sheet is centred when the window is wider
    double maxHeightFraction = 9.0 / 16.0;  // of the window's height
    bool dismissible = true;
    int animationMs = 250;
};

class BottomSheet : public ModalLayer {
    Q_OBJECT
public:
    // Takes ownership of content.
    BottomSheet(OverlayHost* host, QWidget* content, const SheetOptions& options = {});
    QWidget* content() const { return content_; }
    void showSheet();

protected:
    QRect panelGeometry() const override;
    void animateIn() override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* content_;
    SheetOptions options_;
    QPointer<QPropertyAnimation> slide_;
};

// Opens content in a sheet; completes with the value it was finished with, or none.
// A null host (no window yet) completes at once with none.
async::Future<ModalResult> showBottomSheet(OverlayHost* host, QWidget* content, const SheetOptions& options = {});

}  // namespace ui
