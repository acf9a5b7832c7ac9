#pragma once
// One figure: the label at the left, cut with an ellipsis when it does not fit, and the
// value at the right. Strong rows are larger and heavy in the primary text colour; a
// given colour replaces the text colour of both.
#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;

namespace tolv {

class KvRow : public QWidget {
    Q_OBJECT
public:
    KvRow(const QString& label, const QString& value, bool strong = false, std::optional<QColor> colour = {},
          QWidget* parent = nullptr);

    void setValue(const QString& value, std::optional<QColor> colour = {});
    void setLabel(const QString& label);
    QString labelText() const { return label_; }
    QString valueText() const;
    QLabel* valueLabel() const { return value_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void restyle();
    void elide();

    QString label_;
    bool strong_;
    std::optional<QColor> colour_;
    QLabel* labelWidget_;
    QLabel* value_;
};

}  // namespace tolv
