#pragma once
// The dark navigation rail of the sales screens in the smart theme on large windows:
// brand, the screen's home entry, its bill actions under "Invoice", the operator's
// actions under "Menu", and "Sign out" at the bottom.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/state/consumer_widget.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tolv {

struct SmartNavAction {
    QString icon;
    QString label;  // translated by the caller
    std::function<void()> onTap;
};

struct SmartNavHome {
    QString label;  // English: the rail shows it in the language of each build
    QString icon;
    bool selected = true;
    std::function<void()> onTap;  // none: the entry does nothing
};

// A list of bill actions that tells its listeners when it is replaced.
class SmartNavActions : public QObject {
    Q_OBJECT
public:
    const std::vector<SmartNavAction>& value() const { return value_; }
    void setValue(std::vector<SmartNavAction> v) {
        value_ = std::move(v);
        emit changed();
    }
signals:
    void changed();

private:
    std::vector<SmartNavAction> value_;
};

class NavItem : public QWidget {
    Q_OBJECT
public:
    NavItem(bool wide, QString icon, QString label, QString value, bool selected, std::function<void()> onTap,
            QWidget* iconWidget = nullptr, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString shownText() const;
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    bool selected_;
    std::function<void()> onTap_;
    QLabel* text_;
};

class SmartSideNav : public state::ConsumerWidget {
    Q_OBJECT
public:
    SmartSideNav(SmartNavHome home, std::vector<SmartNavAction> actions, bool hideMenu, bool wide,
                 QWidget* parent = nullptr);
    QList<NavItem*> items() const;
    NavItem* item(const QString& label) const;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent*) override;

private:
    SmartNavHome home_;
    std::vector<SmartNavAction> actions_;
    bool hideMenu_;
    bool wide_;
    QVBoxLayout* list_;
    QVBoxLayout* bottom_;
    QVBoxLayout* brand_;
};

// Places the rail beside the screen when the theme and the window size call for it.
class SmartNavShell : public QWidget {
    Q_OBJECT
public:
    SmartNavShell(SmartNavHome home, QWidget* child, std::shared_ptr<SmartNavActions> actions = nullptr,
                  bool hideMenu = false, QWidget* parent = nullptr);
    // Whether the rail shows for w's window now.
    static bool visible(const QWidget* w);
    SmartSideNav* rail() const { return rail_; }
    QWidget* child() const { return child_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void place();
    SmartNavHome home_;
    QWidget* child_;
    std::shared_ptr<SmartNavActions> actions_;
    bool hideMenu_;
    QHBoxLayout* row_;
    SmartSideNav* rail_ = nullptr;
    int railWidth_ = 0;
};

}  // namespace tolv
