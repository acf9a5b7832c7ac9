/*
 * Follows an operator from the tables overview into the floor plan editor and back. The fixture
 * replaces sales data, rights and plans by streams: three hold one fixed value, while the plans
 * come from a controller the test feeds, so it decides when they arrive and when they fail. The
 * screens react with a delay, so steps that change them are followed by settle() or by
 * eventually() with the condition awaited.
 */
#include <QPushButton>
#include <QTest>

#include "features/floor_plan/application/floor_plans_provider.h"
#include "features/floor_plan/application/tables_view_mode_provider.h"
#include "features/floor_plan/presentation/floor_plan_editor_screen.h"
#include "features/floor_plan/presentation/plan_editor_panel.h"
#include "features/home/presentation/tables_screen.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "platform/store/store_exception.h"
#include "platform/ui/dialog.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;

// The overview's way into the floor plan editor, in the zone bar.
class ArrangePlanEntryTest : public ShiftScreenTest {
protected:
    std::vector<state::Override> overrides() {
        SalesCatalog c;
        c.salesMode = "tables";
        Zone in;
        in.id = "in";
        in.name = "Indoor";
        in.tables = {{"1", "T1"}};
        Zone terrace;
        terrace.id = "terrace";
        terrace.name = "Terrace";
        terrace.tables = {{"7", "T7"}};
        Zone hidden;
        hidden.id = "hidden";
        hidden.name = "Staff only";
        c.zones = {in, terrace, hidden};
        OperatorPermissions rights = OperatorPermissions::defaults();
        // The catalogue has three zones but the operator's list for this business unit names two;
        // Staff only must therefore be missing from the editor.
        rights.allowedZoneIds.insert(kPairing.businessUnitId, QSet<QString>{"in", "terrace"});
        return {
            salesCatalogProvider.overrideWith([c](state::Ref&) { return singleValueStream(c); }),
            openOrdersProvider.overrideWith([](state::Ref&) { return singleValueStream(std::vector<Ticket>{}); }),
            currentOperatorPermissionsProvider.overrideWith([rights](state::Ref&) { return singleValueStream(rights); }),
            floorPlansProvider.overrideWith([this](state::Ref&) { return plans.stream(); }),
        };
    }
    // Null has two causes, no content or no such button, so checks that expect the button to be
    // absent make sure of the content first.
    QAbstractButton* arrange(TablesScreen* s) const {
        return s->content() ? s->content()->findChild<QAbstractButton*>("arrangePlan") : nullptr;
    }
    FloorPlanEditorScreen* openEditor() const { return scope_->window()->findChild<FloorPlanEditorScreen*>(); }

    async::StreamController<FloorPlanMap> plans;
};

TEST_F(ArrangePlanEntryTest, PlanModeOffersTheEditorWithTheVisibleZonesUnlessThePlansFailed) {
    auto* screen = new TablesScreen;
    mount(screen, overrides(), {1100, 760});
    plans.add(FloorPlanMap{});
    ASSERT_TRUE(eventually([&] { return screen->content() && screen->content()->findChild<QPushButton*>("zoneChip"); }));
    EXPECT_EQ(arrange(screen), nullptr) << "not in cards mode";

    // The second zone is chosen so that the editor's opening zone proves the selection was carried
    // over and is not just the first of the list.
    screen->selectZone("terrace");
    settle();
    testsupport::await(container_->notifier(tablesViewModeProvider).set("plan"));
    ASSERT_TRUE(eventually([&] { return arrange(screen) != nullptr; }));
    EXPECT_EQ(arrange(screen)->toolTip(), "Arrange floor plan");
    arrange(screen)->click();
    settle();
    FloorPlanEditorScreen* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(eventually([&] { return editor->session() != nullptr; }));
    EXPECT_EQ(editor->session()->zoneId(), "terrace");
    ASSERT_EQ(editor->session()->zones().size(), 2u) << "only the zones the operator may serve";
    EXPECT_EQ(editor->session()->zones()[0].id, "in");
    testsupport::keepShot(scope_->grab().toImage(), "editor-from-overview");

    // Back with a change asks first; Esc on the dialog keeps the editor.
    QPointer<FloorPlanEditorScreen> guard(editor);
    editor->panel()->findChild<QPushButton*>("addDecor_plant")->click();
    settle();
    qobject_cast<QAbstractButton*>(editor->findChild<QWidget*>("pageBack"))->click();
    settle();
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    settle();
    ASSERT_FALSE(guard.isNull());
    qobject_cast<QAbstractButton*>(editor->findChild<QWidget*>("pageBack"))->click();
    settle();
    ASSERT_NE(dialog(), nullptr);
    dialog()->actionButton(1)->click();  // Discard
    ASSERT_TRUE(eventually([&] {
        // Qt holds back deleteLater() until control returns to a suitable event loop; sending the
        // pending deletions here lets the guard clear while the test is still waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));

    // The plans had loaded before, so this shows that a later failure takes the button away
    // although the test leaves plan mode on.
    plans.addError(std::make_exception_ptr(store::StoreException("unavailable", "plans down")));
    ASSERT_TRUE(eventually([&] { return screen->content() && !arrange(screen); }));
}

}  // namespace
}  // namespace tolv
