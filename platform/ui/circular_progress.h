#pragma once
// A circular progress indicator: a spinning arc while the value is unknown, a partial
// ring for a value from 0 to 1. Colour defaults to the theme's progress colour.
#include <QColor>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace ui {

class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(int size = 36, double stroke = 4, QWidget* parent = nullptr);

    void setValue(std::optional<double> value);  // none: indeterminate
    std::optional<double> value() const { return value_; }
    void setColour(const QColor& c);
    void setDiameter(int size);
    void setStroke(double stroke);
    bool isSpinning() const;

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void syncAnimation();

    int size_;
    double stroke_;
    std::optional<double> value_;
    QColor colour_;
    QVariantAnimation* spin_;
    double phase_ = 0;  // 0..1 over one cycle
};

}  // namespace ui
