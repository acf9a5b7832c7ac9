#pragma once
// Small constructors for the styled standard widgets (see theme.h for the properties).
#include <QString>

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace ui {

// The text as a button, tab or menu entry shows it: every "&" drawn as itself, never read
// as a shortcut mark (names from the catalogue and the plans often hold one).
QString literal(const QString& text);
// Sets the button's text through literal().
void setLiteralText(QAbstractButton* button, const QString& text);

// Texts are shown as given (see literal()).
// variant: "filled", "outlined", "text" or "chip"; tone: "", "error", "success", "info".
// Filled and outlined buttons take the full width they are given, as the theme asks.
QPushButton* button(const QString& text, const QString& variant = "filled", const QString& tone = {},
                    QWidget* parent = nullptr);
// A checkable chip.
QPushButton* chip(const QString& text, bool selected = false, QWidget* parent = nullptr);
// style: "headlineSmall", "titleMedium", "bodyMedium", "labelLarge", "muted", "fieldLabel".
QLabel* label(const QString& text, const QString& style = {}, QWidget* parent = nullptr);
QFrame* divider(bool vertical = false, QWidget* parent = nullptr);
// Marks an input as in error (red border) or clears it.
void setError(QWidget* input, bool error);

}  // namespace ui
