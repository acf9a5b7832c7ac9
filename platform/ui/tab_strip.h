#pragma once
// A row of tabs (open tickets, zones): the selected tab underlined in the accent
// colour. Arrow keys move between tabs; tabs may be closable and scroll when many.
#include <QTabBar>

namespace ui {

class TabStrip : public QTabBar {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);
};

}  // namespace ui
