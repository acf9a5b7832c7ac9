#pragma once
// The editor's side panel: what the gestures do not offer. With nothing selected, the
// hint, the look, decor to add and auto-arrange; with a table, its shape and size; with
// a decor item, its size, text, duplicate and delete. Built from the session; every
// button hands its edit to the screen.
#include <QWidget>
#include <functional>

#include "features/floor_plan/application/plan_editor_session.h"

class QGridLayout;
class QLineEdit;
class QVBoxLayout;

namespace tolv {

struct PlanEditorPanelActions {
    std::function<void()> openLook;
    std::function<void(DecorKind)> addDecor;
    std::function<void()> autoArrange;
    std::function<void(const QString& tableId, TableShape)> setShape;
    std::function<void(double step)> grow;
    std::function<void()> rotate;
    std::function<void()> clearSelection;
    std::function<void(const QString& decorId)> duplicateDecor;
    std::function<void(const QString& decorId)> deleteDecor;
    std::function<void(const QString& decorId, const QString& text)> setText;
};

// The glyph each decor kind's chip shows, and each table shape's.
QString decorKindGlyph(DecorKind kind);
QString tableShapeGlyph(TableShape shape);
QString tableShapeLabel(TableShape shape);  // English, shown through tolv::tr

class PlanEditorPanel : public QWidget {
    Q_OBJECT
public:
    PlanEditorPanel(PlanEditorPanelActions actions, QWidget* parent = nullptr);

    // Rebuilds when what it shows differs from the last build (or always, when forced):
    // a drag or typing in the text field leaves it alone.
    void showSession(const PlanEditorSession& session, bool force = false);
    QLineEdit* textField() const { return text_; }
    // The width the panel is given; its rows are laid out for it.
    void setLayoutWidth(int width);

private:
    void build(const PlanEditorSession& session);
    void buildIdle(const PlanEditorSession& session);
    void buildTable(const PlanEditorSession& session, const PlanItem& item);
    void buildDecor(const PlanEditorSession& session, const FloorDecor& decor);
    void addSizeRow(bool rotate);

    PlanEditorPanelActions actions_;
    QVBoxLayout* column_;
    QLineEdit* text_ = nullptr;
    QString builtKey_;
    int width_ = 268;  // inside the margins
    const PlanEditorSession* session_ = nullptr;
    // The decor whose text was last loaded into the field; typing is not overwritten
    // until another item is chosen.
    std::optional<QString> loadedDecorId_;
    QString textHolder_;
};

}  // namespace tolv
