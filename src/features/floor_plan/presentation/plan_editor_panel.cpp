/*
 * Builds the side panel's controls for what is selected: general actions when nothing is, shape
 * and size for a table, size and text for a decor item. showSession() compares a key of what the
 * panel depends on and calls build() only when it changed or a rebuild is forced. build() empties
 * the column and hands over to one of three builders. Controls change nothing in the plan
 * themselves but call the actions given to the constructor. Rows are laid out from the width set
 * by setLayoutWidth(), since translated labels differ in length.
 */
#include "features/floor_plan/presentation/plan_editor_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "platform/ui/icons.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

constexpr int kMargin = 16;

// A pixelSize of 0 leaves the font size to the surrounding style.
QLabel* note(const QString& text, const QColor& colour, int pixelSize = 0) {
    QLabel* l = ui::label(text);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(colour)) +
                     (pixelSize ? QStringLiteral("font-size: %1px;").arg(pixelSize) : QString()));
    return l;
}

QLabel* heading(const QString& text) {
    QLabel* l = ui::label(text, QStringLiteral("titleMedium"));
    l->setObjectName(QStringLiteral("editorPanelHeading"));
    l->setWordWrap(true);
    return l;
}

// Returns the button it was given, so it can wrap the call that creates it.
QPushButton* withGlyph(QPushButton* b, const QString& glyph, const QColor& colour = {}) {
    b->setIcon(ui::icon(glyph, 18, colour));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}


// As many columns as the widest item allows at that width, at most maxColumns, so
// that nothing is cut at the panel's edge in either language.
QWidget* fittedGrid(const std::vector<QWidget*>& items, int available, int maxColumns) {
    int widest = 1;
    for (QWidget* item : items) widest = std::max(widest, item->sizeHint().width());
    // n columns need n * widest plus n - 1 gaps of 6, hence the 6 added on both sides. With 300
    // available and a widest item of 90, 306 / 96 gives 3 columns, which take 282. The lower limit
    // of 1 keeps a too narrow panel from dividing by zero below.
    const int columns = std::clamp((available + 6) / (widest + 6), 1, maxColumns);
    auto* w = new QWidget;
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    for (int i = 0; i < int(items.size()); ++i) grid->addWidget(items[i], i / columns, i % columns);
    return w;
}

// Rows of as many items as fit side by side at their own widths, each row filling the
// width: short labels share a row, and a long one in either language gets its own.
QWidget* packedRows(const std::vector<QWidget*>& items, int available) {
    constexpr int kGap = 6;
    auto* w = new QWidget;
    auto* rows = new QVBoxLayout(w);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kGap);
    QHBoxLayout* line = nullptr;
    int used = 0;
    for (QWidget* item : items) {
        const int need = item->sizeHint().width();
        // With 200 available, items of 80 and 70 share a row (156 with the gap), and one of 60
        // would reach 222 and starts the next. The first item of a row is placed whatever its
        // width, so an overlong one still appears.
        if (!line || used + kGap + need > available) {
            line = new QHBoxLayout;
            line->setSpacing(kGap);
            rows->addLayout(line);
            used = need;
        } else {
            used += kGap + need;
        }
        line->addWidget(item);
    }
    return w;
}

// An outlined button with narrow sides, so that a row of short actions fits the panel.
QPushButton* compactButton(const QString& text, const QString& glyph) {
    QPushButton* b = withGlyph(ui::button(text, "outlined"), glyph);
    // Set before packedRows() asks for the size hint, so the narrower sides count when rows are
    // filled.
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 6px; }"));
    return b;
}

// Breaks a button's text between words onto as many lines as keep it within available:
// a long name in either language then never widens the panel past its box.
void wrapToWidth(QPushButton* b, int available) {
    const QFontMetrics fm(b->font());
    const QString text = b->text();
    // What the size hint holds besides the text is icon and padding. With a hint of 180, a text of
    // 130 and 150 available, 100 remain for each line. Font, icon and style sheet must therefore
    // be set before this call.
    const int room = available - (b->sizeHint().width() - fm.horizontalAdvance(text));
    if (room <= 0 || fm.horizontalAdvance(text) <= room) return;
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A single word wider than the room gets a line of its own and is not split.
        if (!lines.isEmpty() && fm.horizontalAdvance(lines.back() + QLatin1Char(' ') + word) <= room)
            lines.back() += QLatin1Char(' ') + word;
        else
            lines.append(word);
    }
    b->setText(lines.join(QLatin1Char('\n')));
}

// The stretch at the end holds the items at the left at their own widths.
QWidget* row(std::initializer_list<QWidget*> items, bool stretch = true) {
    auto* w = new QWidget;
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    for (QWidget* item : items) lay->addWidget(item);
    if (stretch) lay->addStretch(1);
    return w;
}

}  // namespace

QString decorKindGlyph(DecorKind kind) {
    switch (kind) {
    case DecorKind::bar: return QStringLiteral("local_bar");
    case DecorKind::wall: return QStringLiteral("horizontal_rule");
    case DecorKind::door: return QStringLiteral("door_front");
    case DecorKind::window: return QStringLiteral("window");
    case DecorKind::plant: return QStringLiteral("local_florist");
    case DecorKind::label: return QStringLiteral("text_fields");
    case DecorKind::pool: return QStringLiteral("pool");
    case DecorKind::sunbed: return QStringLiteral("airline_seat_flat");
    case DecorKind::umbrella: return QStringLiteral("beach_access");
    case DecorKind::palm: return QStringLiteral("park");
    case DecorKind::sand: return QStringLiteral("grain");
    case DecorKind::grass: return QStringLiteral("grass");
    case DecorKind::rug: return QStringLiteral("texture");
    }
    // Reached only by a value that matches none of the cases.
    return QStringLiteral("category");
}

QString tableShapeGlyph(TableShape shape) {
    switch (shape) {
    case TableShape::square: return QStringLiteral("crop_square");
    case TableShape::round: return QStringLiteral("radio_button_unchecked");
    case TableShape::rect: return QStringLiteral("crop_16_9");
    case TableShape::sunbed: return QStringLiteral("beach_access");
    }
    return QStringLiteral("crop_square");
}

// The English words serve as translation keys; buildTable() passes them through tr().
QString tableShapeLabel(TableShape shape) {
    switch (shape) {
    case TableShape::square: return QStringLiteral("Square");
    case TableShape::round: return QStringLiteral("Round");
    case TableShape::rect: return QStringLiteral("Long");
    case TableShape::sunbed: return QStringLiteral("Sunbed");
    }
    return QStringLiteral("Square");
}

PlanEditorPanel::PlanEditorPanel(PlanEditorPanelActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("planEditorPanel"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column_->setSpacing(12);
}

void PlanEditorPanel::setLayoutWidth(int width) {
    // A scroll bar may come and go with the content: its room is always kept, so the
    // content never changes with it.
    const int inside = std::max(0, width - 2 * kMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (inside == width_) return;
    width_ = inside;
    // Forced, because the width is not part of the key and an unchanged selection would otherwise
    // keep the old row breaks.
    if (session_) showSession(*session_, true);
}

void PlanEditorPanel::showSession(const PlanEditorSession& session, bool force) {
    // Only the address is kept, for the rebuild in setLayoutWidth(), so the session must outlive
    // its use here.
    session_ = &session;
    const auto sel = session.selection();
    // The key names everything that calls for other controls: zone, plan view, selected item and,
    // for a table, its shape. Size, position and decor text are left out on purpose: a rebuild on
    // each keystroke would replace the text field and lose its cursor. Anything new that the
    // builders display has to be added here, or it will go stale.
    QString key = session.zoneId() + QLatin1Char('|') + QString::number(int(session.plan().style.view));
    if (sel) {
        key += QStringLiteral("|%1|%2").arg(int(sel->type)).arg(sel->id);
        if (sel->type == ItemType::table) key += QStringLiteral("|%1").arg(int(session.plan().placement(sel->id)->shape));
    }
    if (!force && key == builtKey_) return;
    builtKey_ = key;
    build(session);
}

void PlanEditorPanel::build(const PlanEditorSession& session) {
    // A rebuild can be set off by a click on one of these very buttons, so widgets are deleted
    // later, once their signal has returned, and hidden until then. The layout item belongs to us
    // after takeAt() and can go at once.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The field it pointed to has just been marked for deletion; buildDecor() sets it again if the
    // item has text.
    text_ = nullptr;
    const auto sel = session.selection();
    if (!sel) {
        // Forgotten here and for tables, so that selecting the same decor item again reloads its
        // text from the plan.
        loadedDecorId_.reset();
        buildIdle(session);
    } else if (sel->type == ItemType::table) {
        loadedDecorId_.reset();
        buildTable(session, *sel);
    } else {
        for (const FloorDecor& d : session.plan().decor)
            if (d.id == sel->id) {
                buildDecor(session, d);
                break;
            }
    }
    // Takes up the spare height, so the controls stay at the top.
    column_->addStretch(1);
}

void PlanEditorPanel::buildIdle(const PlanEditorSession& session) {
    column_->addWidget(note(tolv::tr("Drag tables to where they stand. Tap one to change its shape or size; drag the blue "
                                     "corner to resize."),
                            AppColors::textSecondary()));
    auto* look = withGlyph(ui::button(tolv::tr("Plan look: {0}", tolv::tr(session.plan().style.view.englishLabel())), "filled"),
                           QStringLiteral("palette"), AppColors::accent());
    look->setObjectName(QStringLiteral("editorPanelLook"));
    look->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                            .arg(AppColors::css(AppColors::accentSoft()), AppColors::css(AppColors::accentText())));
    connect(look, &QPushButton::clicked, this, [this] { actions_.openLook(); });
    // Called last, as the icon and style sheet above affect how much room the text has.
    wrapToWidth(look, width_);
    column_->addWidget(look);
    column_->addWidget(heading(tolv::tr("Add to plan")));
    std::vector<QWidget*> chips;
    for (DecorKind::Value kind : DecorKind::values()) {
        auto* chip = withGlyph(ui::chip(tolv::tr(DecorKind(kind).englishLabel())), decorKindGlyph(kind));
        // These chips add an item on each click and have no on or off state to show.
        chip->setCheckable(false);
        chip->setObjectName(QStringLiteral("addDecor_") + DecorKind(kind).code());
        connect(chip, &QPushButton::clicked, this, [this, kind] { actions_.addDecor(kind); });
        chips.push_back(chip);
    }
    column_->addWidget(packedRows(chips, width_));
    auto* arrange = withGlyph(ui::button(tolv::tr("Auto-arrange tables"), "text"), QStringLiteral("grid_view"));
    arrange->setObjectName(QStringLiteral("editorAutoArrange"));
    connect(arrange, &QPushButton::clicked, this, [this] { actions_.autoArrange(); });
    column_->addWidget(row({arrange}));
    column_->addWidget(note(tolv::tr("Tables are added or renamed in Korvan; new ones show up here automatically."),
                            AppColors::textMuted(), 12));
}

void PlanEditorPanel::buildTable(const PlanEditorSession& session, const PlanItem& item) {
    // The id stands in as the name if the zone does not list the table.
    QString name = item.id;
    for (const ZoneTable& t : session.zone().tables)
        if (t.id == item.id) name = t.name;
    column_->addWidget(heading(tolv::tr("Table {0}", name)));
    const TableShape current = session.plan().placement(item.id)->shape;
    std::vector<QWidget*> shapes;
    for (TableShape::Value shape : TableShape::values()) {
        auto* chip = withGlyph(ui::chip(tolv::tr(tableShapeLabel(shape)), shape == current), tableShapeGlyph(shape));
        chip->setObjectName(QStringLiteral("editorShape_") + TableShape(shape).code());
        // Choosing the current shape again changes nothing shown: it stays selected.
        connect(chip, &QPushButton::clicked, this, [this, chip, id = item.id, shape, current] {
            // Clicking a checked chip unchecks it before this runs, and with the shape unchanged
            // the key stays the same, so no rebuild would restore the mark. For the same reason
            // current can be captured by value: a new shape changes the key and brings new chips.
            if (shape == current) chip->setChecked(true);
            actions_.setShape(id, shape);
        });
        shapes.push_back(chip);
    }
    column_->addWidget(fittedGrid(shapes, width_, 4));
    // Rotation is offered only for items that are not kept square.
    addSizeRow(!itemKeepsSquare(session.plan(), item));
    auto* done = ui::button(tolv::tr("Done"), "text");
    done->setObjectName(QStringLiteral("editorDone"));
    connect(done, &QPushButton::clicked, this, [this] { actions_.clearSelection(); });
    column_->addWidget(row({done}));
}

void PlanEditorPanel::buildDecor(const PlanEditorSession&, const FloorDecor& decor) {
    // The text is taken from the plan only when another item is selected. A rebuild for the same
    // item, such as after a width change, refills the field with what was last typed.
    if (loadedDecorId_ != decor.id) {
        textHolder_ = decor.text;
        loadedDecorId_ = decor.id;
    }
    const QString kindLabel = tolv::tr(decor.kind.englishLabel());
    column_->addWidget(heading(kindLabel));
    addSizeRow(true);
    if (decor.kind == DecorKind::bar || decor.kind == DecorKind::door || decor.kind == DecorKind::label) {
        column_->addWidget(ui::label(tolv::tr("Text"), QStringLiteral("fieldLabel")));
        text_ = new QLineEdit(textHolder_);
        text_->setObjectName(QStringLiteral("editorDecorText"));
        text_->setPlaceholderText(kindLabel);
        // textEdited fires for typing but not for text set by code, so filling the field never
        // reports an edit.
        connect(text_, &QLineEdit::textEdited, this, [this, id = decor.id](const QString& t) {
            textHolder_ = t;
            actions_.setText(id, t);
        });
        column_->addWidget(text_);
    }
    auto* duplicate = withGlyph(ui::button(tolv::tr("Duplicate"), "outlined"), QStringLiteral("content_copy"));
    duplicate->setObjectName(QStringLiteral("editorDuplicate"));
    connect(duplicate, &QPushButton::clicked, this, [this, id = decor.id] { actions_.duplicateDecor(id); });
    auto* remove = withGlyph(ui::button(tolv::tr("Delete"), "text", "error"), QStringLiteral("delete"), AppColors::error());
    remove->setObjectName(QStringLiteral("editorDelete"));
    remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(AppColors::css(AppColors::error())));
    connect(remove, &QPushButton::clicked, this, [this, id = decor.id] { actions_.deleteDecor(id); });
    auto* done = ui::button(tolv::tr("Done"), "text");
    done->setObjectName(QStringLiteral("editorDone"));
    connect(done, &QPushButton::clicked, this, [this] { actions_.clearSelection(); });
    column_->addWidget(fittedGrid({duplicate}, width_, 1));
    // Side by side if the wider of the two fits twice, otherwise one below the other.
    column_->addWidget(fittedGrid({remove, done}, width_, 2));
}

// Shared by tables and decor. Unlike the other item actions, grow and rotate pass no id, so
// whoever supplies them must know the selected item.
void PlanEditorPanel::addSizeRow(bool rotate) {
    auto* smaller = compactButton(tolv::tr("Smaller"), QStringLiteral("remove"));
    smaller->setObjectName(QStringLiteral("editorSmaller"));
    connect(smaller, &QPushButton::clicked, this, [this] { actions_.grow(-20); });
    auto* bigger = compactButton(tolv::tr("Bigger"), QStringLiteral("add"));
    bigger->setObjectName(QStringLiteral("editorBigger"));
    connect(bigger, &QPushButton::clicked, this, [this] { actions_.grow(20); });
    // Rotate comes last, so the first two buttons keep their order whether or not it is offered.
    std::vector<QWidget*> sizes{smaller, bigger};
    if (rotate) {
        auto* turn = compactButton(tolv::tr("Rotate"), QStringLiteral("rotate_90_degrees_ccw"));
        turn->setObjectName(QStringLiteral("editorRotate"));
        connect(turn, &QPushButton::clicked, this, [this] { actions_.rotate(); });
        sizes.push_back(turn);
    }
    column_->addWidget(packedRows(sizes, width_));
}

}  // namespace tolv
