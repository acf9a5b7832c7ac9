#pragma once
// Path patterns of the router: exact segments and at most one ":param" segment.
// Matching looks at the path only; the query and the fragment are ignored.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <optional>

namespace router {

struct RouteMatch {
    QString location;  // as navigated, query included
    QString path;      // the location without query and fragment
    QString pattern;   // the route's path, e.g. "/home/table/:tableId"
    QMap<QString, QString> params;  // the path parameter, percent-decoded
    QUrlQuery query;

    // The named path parameter; empty when the route has none of that name.
    QString param(const QString& name) const { return params.value(name); }
};

// The location without "?query" and "#fragment".
QString pathOf(const QString& location);

class RoutePattern {
public:
    // Throws std::invalid_argument for a path not starting with "/", an empty parameter
    // name or more than one parameter.
    explicit RoutePattern(const QString& path);

    const QString& path() const { return path_; }
    std::optional<RouteMatch> match(const QString& location) const;

private:
    QString path_;
    QStringList segments_;
    int paramIndex_ = -1;
    QString paramName_;
};

}  // namespace router
