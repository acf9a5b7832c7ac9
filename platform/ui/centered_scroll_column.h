#pragma once
// A scrollable column at most maxWidth wide, centred horizontally (and vertically while
// its content is shorter than the view), with an inset on all sides.
#include <QScrollArea>

class QVBoxLayout;

namespace ui {

class CenteredScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit CenteredScrollColumn(int maxWidth = 420, int inset = 24, bool centreVertically = true,
                                  QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }
    QWidget* columnWidget() const { return columnWidget_; }
    void addWidget(QWidget* w, int stretch = 0, Qt::Alignment alignment = {});
    void addSpacing(int size);
    void setMaxWidth(int maxWidth);

private:
    QWidget* columnWidget_;
    QVBoxLayout* column_;
};

}  // namespace ui
