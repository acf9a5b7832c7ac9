#include "tests/support/clipped_text.h"

#include <QAbstractButton>
#include <QLabel>

namespace testsupport {

QStringList clippedLabels(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root) || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        if (l->sizeHint().width() > l->width() + 1) out << l->text();
    }
    return out;
}

QStringList clippedButtons(QWidget* root) {
    QStringList out;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(root) || b->text().isEmpty()) continue;
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        if (b->fontMetrics().horizontalAdvance(b->text()) + icon > b->width()) out << b->text();
    }
    return out;
}

}  // namespace testsupport
