#pragma once
// A stand-in for a screen that has not been built yet: its name and what it will do.
// Each is one line of the route table, replaced there when the real screen lands.
#include <QString>

#include "platform/state/consumer_widget.h"

class QLabel;

namespace tolv {

class PlaceholderPage : public state::ConsumerWidget {
    Q_OBJECT
public:
    PlaceholderPage(QString title, QString description, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString description() const { return description_; }

protected:
    void rebuild() override;

private:
    QString title_;
    QString description_;
    QLabel* titleLabel_;
    QLabel* descriptionLabel_;
};

QWidget* makeTableSalesPlaceholder(const QString& tableId);

}  // namespace tolv
