#pragma once
// A card: the theme's surface with a rounded border (style sheet "ui--Card"), holding
// a vertical layout with the given inner padding.
#include <QFrame>

class QVBoxLayout;

namespace ui {

class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(int padding = 16, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }
    void addWidget(QWidget* w, int stretch = 0);

private:
    QVBoxLayout* column_;
};

}  // namespace ui
