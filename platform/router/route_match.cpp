#include "platform/router/route_match.h"

#include <QUrl>
#include <stdexcept>

namespace router {

QString pathOf(const QString& location) {
    qsizetype end = location.size();
    const qsizetype q = location.indexOf(u'?');
    const qsizetype h = location.indexOf(u'#');
    if (q >= 0) end = q;
    if (h >= 0 && h < end) end = h;
    return location.left(end);
}

RoutePattern::RoutePattern(const QString& path) : path_(path) {
    if (!path.startsWith(u'/')) throw std::invalid_argument("route path must start with '/': " + path.toStdString());
    segments_ = path.split(u'/', Qt::SkipEmptyParts);
    for (int i = 0; i < segments_.size(); ++i) {
        if (!segments_[i].startsWith(u':')) continue;
        if (paramIndex_ >= 0)
            throw std::invalid_argument("route path has more than one parameter: " + path.toStdString());
        paramIndex_ = i;
        paramName_ = segments_[i].mid(1);
        if (paramName_.isEmpty()) throw std::invalid_argument("route parameter without a name: " + path.toStdString());
    }
}

std::optional<RouteMatch> RoutePattern::match(const QString& location) const {
    const QString path = pathOf(location);
    if (!path.startsWith(u'/')) return std::nullopt;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() != segments_.size()) return std::nullopt;
    RouteMatch m;
    for (int i = 0; i < parts.size(); ++i) {
        if (i == paramIndex_) {
            m.params.insert(paramName_, QUrl::fromPercentEncoding(parts[i].toUtf8()));
        } else if (parts[i] != segments_[i]) {
            return std::nullopt;
        }
    }
    m.location = location;
    m.path = path;
    m.pattern = path_;
    const qsizetype q = location.indexOf(u'?');
    if (q >= 0) {
        QString query = location.mid(q + 1);
        const qsizetype h = query.indexOf(u'#');
        if (h >= 0) query.truncate(h);
        m.query = QUrlQuery(query);
    }
    return m;
}

}  // namespace router
