#pragma once
// A transient bar: a floating message at the bottom of the window, gone after its
// duration. A new bar replaces the one showing. Its timer runs on async::Scheduler.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/async/scheduler.h"

class QLabel;
class QPushButton;

namespace ui {

class OverlayHost;

struct BarOptions {
    QString text;
    QColor background;  // invalid: the theme's bar background
    QColor foreground;  // invalid: the theme's bar text
    async::Duration duration = std::chrono::seconds(4);
    QString actionLabel;           // empty: no action
    std::function<void()> onAction;
};

class TransientBar : public QWidget {
    Q_OBJECT
public:
    TransientBar(OverlayHost* host, BarOptions options);
    ~TransientBar() override;

    const BarOptions& options() const { return options_; }
    QString text() const { return options_.text; }
    QPushButton* actionButton() const { return action_; }

    // Removes the bar now.
    void close();
    bool isClosing() const { return closing_; }
    // Lays the bar out again at the bottom of its host.
    void reposition();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BarOptions options_;
    QLabel* label_;
    QPushButton* action_ = nullptr;
    std::unique_ptr<async::Timer> timer_;
    bool closing_ = false;
};

// Shows a bar on host, replacing the current one. A null host shows nothing and
// returns nullptr (code without a window goes on silently).
TransientBar* showTransientBar(OverlayHost* host, const BarOptions& options);
// Removes the bar showing on host, if any.
void hideTransientBar(OverlayHost* host);

}  // namespace ui
