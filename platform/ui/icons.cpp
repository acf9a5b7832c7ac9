/*
 * Finds the icon font, registers it with Qt and draws glyphs from it. The family name of the
 * loaded font is kept in one function-local string that is empty until a load succeeds; everything
 * that needs a font goes through iconFont(), which starts the search while the name is empty.
 * GlyphEngine, behind the QIcon that icon() returns, and the Icon widget both settle their colour
 * at paint time and hand the drawing to paintGlyph(). The glyph's name is drawn as ordinary text,
 * and the font's ligatures turn it into the picture.
 */
#include "platform/ui/icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#ifndef TOLV_ICON_FONT_SYSTEM_PATH
// The build can define another path; it must be a string literal, because QStringLiteral is
// applied to it.
#define TOLV_ICON_FONT_SYSTEM_PATH "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
#endif

namespace ui {

namespace {

constexpr const char* kFontFile = "MaterialIcons-Regular.ttf";

QString& family() {
    static QString f;
    return f;
}

// Registers one font file. The family name is read back from Qt, as it need not match the file
// name, and is stored only once every check has passed, so a failed try keeps the earlier family.
bool tryLoad(const QString& path) {
    if (!QFileInfo::exists(path)) return false;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    family() = families.first();
    return true;
}

// After a failed search the family stays empty, so the next use searches again.
void ensureLoaded() {
    if (family().isEmpty()) loadIconFont();
}

class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(QString glyph, int size, QColor colour) : glyph_(std::move(glyph)), size_(size), colour_(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = colour_.isValid() ? colour_ : QPalette().color(QPalette::ButtonText);
        // Scales the colour's own alpha rather than replacing it: an alpha of 0.5 becomes 0.19.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.38f);
        // The shorter side sets the glyph size: a 40 by 24 rectangle gets a 24 pixel glyph in its
        // centre.
        const int px = std::min(rect.width(), rect.height());
        paintGlyph(*painter, rect, glyph_, px, c);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pm(size * scale);
        // Set before the painter opens, so paint() works in logical units while the glyph fills
        // the real pixels: size 24 at scale 2 gives a 48 pixel image.
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int s = std::min(size.width(), size.height());
        return {s, s};
    }

    // The only use of size_: it is the size offered to callers, while painting follows the
    // rectangle it is given.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(size_, size_)}; }
    QIconEngine* clone() const override { return new GlyphEngine(glyph_, size_, colour_); }
    QString key() const override { return QStringLiteral("ui.glyph"); }

private:
    QString glyph_;
    int size_;
    QColor colour_;
};

}  // namespace

bool loadIconFont(const QString& dataDir) {
    QStringList candidates;
    if (!dataDir.isEmpty()) candidates << QDir(dataDir).filePath(QStringLiteral("fonts/") + kFontFile);
    const QString appDir = QCoreApplication::applicationDirPath();
    candidates << QDir(appDir).filePath(QStringLiteral("data/fonts/") + kFontFile)
               << QDir(appDir).filePath(QStringLiteral("../data/fonts/") + kFontFile)
               << QStringLiteral(TOLV_ICON_FONT_SYSTEM_PATH);
    for (const QString& path : candidates)
        if (tryLoad(path)) return true;
    // A call that finds nothing still returns true when an earlier one loaded the font.
    return !family().isEmpty();
}

QFont iconFont(int pixelSize) {
    ensureLoaded();
    QFont f(family());
    // QFont refuses pixel sizes of zero or less, so those become 1.
    f.setPixelSize(std::max(1, pixelSize));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void paintGlyph(QPainter& painter, const QRectF& rect, const QString& glyph, int pixelSize, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(pixelSize));
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, glyph);
    painter.restore();
}

QIcon icon(const QString& glyph, int size, const QColor& colour) {
    ensureLoaded();
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(glyph, size, colour));
}

Icon::Icon(const QString& glyph, int size, const QColor& colour, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), colour_(colour) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Icon::setGlyph(const QString& glyph) {
    glyph_ = glyph;
    update();
}

void Icon::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void Icon::setIconSize(int size) {
    size_ = size;
    // sizeHint() returns size_ and the size policy is fixed, so the parent layout has to ask
    // again; a new glyph or colour needs only a repaint.
    updateGeometry();
    update();
}

void Icon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = colour_.isValid() ? colour_ : palette().color(foregroundRole());
    if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.38f);
    paintGlyph(p, rect(), glyph_, size_, c);
}

}  // namespace ui
