#pragma once
// Scopes that refresh everything below them when the language or the theme changes:
// screens read tolv::tr and AppColors while they build, so after a change every widget
// below is asked to build again. An unchanged value does nothing.
#include <QWidget>

#include "core/i18n/app_lang.h"
#include "core/theme/app_theme_id.h"

namespace tolv {

class RebuildScope : public QWidget {
    Q_OBJECT
public:
    explicit RebuildScope(QWidget* parent = nullptr);
    // Shows child filling the scope.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // Walks that have run (for diagnostics and tests).
    int walkCount() const { return walks_; }

protected:
    // At the end of the current loop turn, if the scope still exists: every widget below,
    // depth first, is scheduled for a rebuild (consumer widgets rebuild; every widget gets
    // a repaint and, for a language walk, a LanguageChange event).
    void scheduleWalk(bool languageChange);

private:
    void walk(QWidget* w);
    QWidget* child_ = nullptr;
    int walks_ = 0;
    bool pending_ = false;
};

class LanguageRebuildScope : public RebuildScope {
    Q_OBJECT
public:
    explicit LanguageRebuildScope(AppLang value, QWidget* parent = nullptr);
    void setValue(AppLang value);
    AppLang value() const { return value_; }

private:
    AppLang value_;
};

class ThemeRebuildScope : public RebuildScope {
    Q_OBJECT
public:
    explicit ThemeRebuildScope(AppThemeId value, QWidget* parent = nullptr);
    void setValue(AppThemeId value);
    AppThemeId value() const { return value_; }

private:
    AppThemeId value_;
};

}  // namespace tolv
