#pragma once
// Checks that a screen reads whole: texts laid out on one line that their widgets cut off.
#include <QStringList>

class QWidget;

namespace testsupport {

// The texts of visible one-line labels under root that are narrower than their text.
QStringList clippedLabels(QWidget* root);
// The texts of visible buttons under root narrower than their text and icon.
QStringList clippedButtons(QWidget* root);

}  // namespace testsupport
