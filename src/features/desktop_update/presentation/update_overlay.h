#pragma once
// The layer above every page and dialog that shows the self-update: a pill when a
// downloaded build is ready, an installation after 3 minutes without input (announced by
// a 15 s countdown that any input cancels), and a screen that blocks the till and
// installs after 30 s when the running build is too old. Input is any key, pointer press
// or wheel turn anywhere in the application; the overlay consumes none of it, except that
// the mandatory screen takes the keyboard as well as the pointer, so that neither typing
// nor a barcode scanner reaches the page beneath it. A build whose installation was given
// up is told once, in a notice where the pill would be.
#include <QPointer>
#include <optional>

#include "platform/async/scheduler.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QPushButton;
class QFrame;

namespace ui {
class OverlayHost;
}

namespace tolv {

class UpdateOverlay : public state::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr async::Duration kIdleCheckEvery{10'000};
    static constexpr async::Duration kIdleBeforeCountdown{180'000};
    static constexpr int kCountdownSeconds = 15;
    static constexpr int kMandatorySeconds = 30;

    // Puts the pill and the two panels on host's top layer; the overlay itself stays
    // hidden and only drives them.
    explicit UpdateOverlay(ui::OverlayHost* host);
    ~UpdateOverlay() override;

    // Seconds left of the idle countdown; none when none runs.
    std::optional<int> countdown() const { return countdown_; }
    // Seconds left on the mandatory screen; none while it is not shown.
    std::optional<int> mandatoryCount() const { return mandatoryCount_; }
    QWidget* pill() const;
    QWidget* countdownPanel() const;
    QWidget* mandatoryPanel() const;
    QWidget* failureNotice() const;
    QPushButton* failureButton() const { return failureButton_; }
    QPushButton* pillButton() const { return pillButton_; }
    QPushButton* mandatoryButton() const { return mandatoryButton_; }

    void recordInput();

protected:
    void rebuild() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void restyle();
    void idleCheck();
    void countdownTick();
    void mandatoryTick();
    void install();
    void placePill();
    void placeAtPillCorner(QWidget* w);
    void schedulePlacement();
    bool takesKey(QObject* watched, QEvent* event) const;
    // Shows a change of the overlay's own countdowns at once.
    void refresh();

    async::TimePoint lastInput_;
    std::optional<int> countdown_;
    std::optional<int> mandatoryCount_;
    async::Timer idleTimer_;
    async::Timer countdownTimer_;
    async::Timer mandatoryTimer_;

    QFrame* pill_ = nullptr;
    QLabel* pillIcon_ = nullptr;
    QLabel* pillText_ = nullptr;
    QPushButton* pillButton_ = nullptr;
    QFrame* countdownPanel_ = nullptr;
    QLabel* countdownIcon_ = nullptr;
    QLabel* countdownTitle_ = nullptr;
    QLabel* countdownHint_ = nullptr;
    QFrame* mandatoryPanel_ = nullptr;
    QFrame* mandatoryBox_ = nullptr;
    QLabel* mandatoryIcon_ = nullptr;
    QLabel* mandatoryTitle_ = nullptr;
    QLabel* mandatoryText_ = nullptr;
    QPushButton* mandatoryButton_ = nullptr;
    QFrame* failureNotice_ = nullptr;
    QLabel* failureText_ = nullptr;
    QPushButton* failureButton_ = nullptr;
    QPointer<ui::OverlayHost> host_;
    QString styledFor_;
    bool placementPending_ = false;
};

}  // namespace tolv
