#pragma once
// Icons from the Material Design icon font: a glyph is named by its ligature
// ("receipt_long"), drawn at any size in any colour.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

namespace ui {

// Loads the icon font from <dataDir>/fonts, else from beside the program, else from the
// system's font folder. Called by the application with its data folder; everything
// below loads it on first use otherwise. Returns whether the font is available.
bool loadIconFont(const QString& dataDir = {});
// The icon font at that pixel size.
QFont iconFont(int pixelSize);

// Draws one glyph centred in rect.
void paintGlyph(class QPainter& painter, const QRectF& rect, const QString& glyph, int pixelSize, const QColor& colour);

// A QIcon that draws the glyph sharply at every size; the disabled mode is faded.
// An invalid colour means the palette's button text.
QIcon icon(const QString& glyph, int size = 24, const QColor& colour = {});

// One glyph as a widget. Without a colour it draws in the widget's foreground colour,
// so style sheets and app bars colour it.
class Icon : public QWidget {
    Q_OBJECT
public:
    explicit Icon(const QString& glyph, int size = 24, const QColor& colour = {}, QWidget* parent = nullptr);

    void setGlyph(const QString& glyph);
    QString glyph() const { return glyph_; }
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    void setIconSize(int size);
    int iconSize() const { return size_; }

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_;
    int size_;
    QColor colour_;
};

}  // namespace ui
