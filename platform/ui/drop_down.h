#pragma once
// A drop-down field in the theme's look: its list opens below the field in the menu
// style, showing up to kVisibleEntries entries before it scrolls, and an empty field
// shows its placeholder in the hint colour.
#include <QComboBox>

namespace ui {

class DropDown : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kVisibleEntries = 8;

    explicit DropDown(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace ui
