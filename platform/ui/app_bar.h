#pragma once
// The bar at the top of a page: optional leading control, title (not centred), then
// action controls at the right. Coloured by the theme's top-bar roles.
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace ui {

class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QLabel* titleLabel() const { return title_; }
    // Replaces the title text with any control (a logo, a search field).
    void setTitleWidget(QWidget* w);
    void setLeading(QWidget* w);
    // Actions are laid out left to right in the order added.
    void addAction(QWidget* w);
    void insertAction(int index, QWidget* w);
    QList<QWidget*> actions() const;

private:
    QHBoxLayout* row_;
    QHBoxLayout* actions_;
    QLabel* title_;
    QWidget* leading_ = nullptr;
    QWidget* titleWidget_ = nullptr;
};

}  // namespace ui
