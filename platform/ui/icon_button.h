#pragma once
// A round icon button with a tooltip and an optional badge (a count or a short text)
// at its top right. Keyboard: Tab reaches it, Space and Enter press it.
#include <QAbstractButton>
#include <QColor>

namespace ui {

class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit IconButton(const QString& glyph, const QString& tooltip = {}, QWidget* parent = nullptr);

    void setGlyph(const QString& glyph);
    QString glyph() const { return glyph_; }
    void setIconPixelSize(int size);
    // Invalid: the foreground colour the style sheet gives (app bars set theirs).
    void setColour(const QColor& c);

    // Empty text hides the badge. Counts above maxCount show as "<maxCount>+".
    void setBadgeText(const QString& text);
    void setBadgeCount(int count, int maxCount = 999);
    void clearBadge() { setBadgeText({}); }
    QString badgeText() const { return badge_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString glyph_;
    QString badge_;
    QColor colour_;
    int iconSize_ = 24;
    bool hovered_ = false;
};

}  // namespace ui
