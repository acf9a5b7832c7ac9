#pragma once
// One operator of the picker's grid: a square tile with the name's initial in a round
// badge and the name below it, at most two lines. The selected tile has an accent border.
#include <QAbstractButton>
#include <QFont>
#include <QStringList>

#include "features/operator/domain/pos_operator.h"

namespace tolv {

// text broken into at most maxLines lines of width px; the last one cut with an ellipsis
// when the text does not fit.
QStringList wrapAndElide(const QString& text, const QFont& font, int width, int maxLines);

class OperatorTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMaxExtent = 180;
    static constexpr int kMinExtent = 112;  // still holds the badge and two name lines
    static constexpr int kGap = 14;

    explicit OperatorTile(PosOperator op, QWidget* parent = nullptr);

    const PosOperator& op() const { return op_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QString initial() const;
    // The name as painted at the tile's current width.
    QStringList nameLines() const;
    // 1.6 selected, 1 otherwise.
    double borderWidth() const { return selected_ ? 1.6 : 1.0; }

    QSize sizeHint() const override { return {kMaxExtent, kMaxExtent}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QFont nameFont() const;
    PosOperator op_;
    bool selected_ = false;
};

}  // namespace tolv
