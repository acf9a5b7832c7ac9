#pragma once
// The sign-in screen of a paired till ("/operators"): the business unit's operators as
// tiles and a PIN pad; the fourth digit signs in. The route guard leaves the screen once
// the sign-in state names the operator; the screen itself never navigates.
#include <QList>
#include <QString>
#include <optional>

#include "features/operator/domain/pos_operator.h"
#include "features/operator/domain/pin_entry.h"
#include "features/pairing/domain/paired_device.h"
#include "platform/state/consumer_widget.h"

namespace async {
template <class T>
class Future;
}

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace ui {
class AppBar;
class CircularProgress;
class Icon;
class MaxExtentGrid;
}  // namespace ui

namespace tolv {

class LanguageToggleButton;
class OperatorTile;
class PinPad;
class UnpairDeviceAction;

class OperatorPickerScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit OperatorPickerScreen(QWidget* parent = nullptr);

    // What the screen shows, for tests and screenshots.
    bool isLoading() const { return loading_; }
    const QString& loadError() const { return loadError_; }
    const QList<PosOperator>& operators() const { return operators_; }
    const PinEntry& entry() const { return entry_; }
    PickerLayout currentLayout() const { return layout_; }

    ui::AppBar* appBar() const { return appBar_; }
    QWidget* body() const { return body_; }
    QLabel* errorLabel() const { return errorText_; }
    QPushButton* retryButton() const { return retry_; }
    QLabel* emptyLabel() const { return empty_; }
    QList<OperatorTile*> tiles() const { return tiles_; }
    OperatorTile* tileFor(const QString& uid) const;
    PinPad* pad() const { return pad_; }
    QFrame* divider() const { return divider_; }
    QScrollArea* gridArea() const { return gridArea_; }

    // The pad's actions, as the keys and the keyboard trigger them.
    void selectOperator(const PosOperator& op);
    void pressDigit(QChar digit);
    void pressBackspace();
    void pressEnter();
    void retry();

protected:
    void rebuild() override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    async::Future<void> load(PairedDevice device);
    async::Future<void> submit();
    void render();
    void rebuildTiles();
    void applyLayout();
    void fitTiles();

    static constexpr int kGridInsetV = 16;

    // State.
    bool loading_ = true;
    QString loadError_;
    QList<PosOperator> operators_;
    std::optional<QString> loadedBusinessUnit_;
    std::optional<PairedDevice> pairing_;
    std::optional<PosOperator> selected_;
    PinEntry entry_;
    PickerLayout layout_ = PickerLayout::Stacked;
    bool tilesDirty_ = true;

    // Widgets.
    ui::AppBar* appBar_;
    LanguageToggleButton* language_;
    UnpairDeviceAction* unpair_;
    QStackedWidget* stack_;
    QWidget* loadingPage_;
    ui::CircularProgress* spinner_;
    QWidget* errorPage_;
    ui::Icon* errorIcon_;
    QLabel* errorText_;
    QPushButton* retry_;
    QWidget* body_;
    QBoxLayout* bodyLayout_;
    QScrollArea* gridArea_;
    ui::MaxExtentGrid* grid_;
    QLabel* empty_;
    QFrame* divider_;
    PinPad* pad_;
    QList<OperatorTile*> tiles_;
};

}  // namespace tolv
