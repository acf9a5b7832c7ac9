#pragma once
// The picker's PIN pad: the title, four dots, the message, a progress indicator while
// signing in, and the number keys. It shows a PinEntry and reports key presses; the
// rules live in PinEntry.
#include <QChar>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace ui {
class CircularProgress;
}

namespace tolv {

class PinEntry;

class PinDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDot = 14;
    static constexpr int kGap = 14;
    static constexpr double kOutline = 1.5;
    static constexpr double kMinContrast = 3.0;  // of an empty dot's outline to the background
    explicit PinDots(QWidget* parent = nullptr);
    // The outline of the dots not yet typed, in the current look.
    static QColor emptyDotOutline();
    void setFilled(int filled);
    int filled() const { return filled_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int filled_ = 0;
};

class PinPad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeyWidth = 72;
    static constexpr int kKeyHeight = 56;
    static constexpr int kKeyGap = 10;

    explicit PinPad(QWidget* parent = nullptr);

    // Shows entry under title; restyles from the current look.
    void present(const PinEntry& entry, const QString& title);

    QLabel* title() const { return title_; }
    PinDots* dots() const { return dots_; }
    QLabel* message() const { return message_; }
    QWidget* statusSlot() const { return status_; }
    ui::CircularProgress* progress() const { return progress_; }
    // The key of digit d ('0'..'9').
    QPushButton* digitKey(QChar d) const;
    QPushButton* backspaceKey() const { return backspace_; }

signals:
    void digitPressed(QChar digit);
    void backspacePressed();

private:
    QLabel* title_;
    PinDots* dots_;
    QWidget* status_;
    QLabel* message_;
    ui::CircularProgress* progress_;
    QList<QPushButton*> digits_;  // index = digit
    QPushButton* backspace_;
};

}  // namespace tolv
