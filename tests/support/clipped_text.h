#pragma once
// Checks that a screen reads whole and taps well: texts laid out on one line that their
// widgets cut off, "&" read as a shortcut mark, targets too small for a finger, text too
// faint on its background.
#include <QStringList>

class QWidget;

namespace testsupport {

// The texts of visible one-line labels under root that are narrower than their text.
QStringList clippedLabels(QWidget* root);
// The texts of visible buttons under root narrower than their text and icon.
QStringList clippedButtons(QWidget* root);

// Whether a parent between w and root cuts part of w away (scrolled content aside).
bool cutByAncestor(const QWidget* w, const QWidget* root);
// Texts of visible buttons and tabs that hold a lone "&": it would be drawn as an
// underline under the next letter and bound as a shortcut.
QStringList mnemonicTexts(QWidget* root);
// Visible, enabled buttons smaller than a finger: 44 px high and 40 wide, or the
// "tapMinimum" property of the button where its look is fixed smaller.
QStringList smallTapTargets(QWidget* root);
// Visible texts whose colour reaches less than 4.5:1 against what is drawn behind them
// (3:1 from 14 px up), with the ratio found.
QStringList faintTexts(QWidget* root);
// All of the above with a prefix naming the kind; empty when the screen is sound.
QStringList layoutFaults(QWidget* root);

}  // namespace testsupport
