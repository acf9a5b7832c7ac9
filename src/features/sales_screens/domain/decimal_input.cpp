#include "features/sales_screens/domain/decimal_input.h"

#include <QLocale>
#include <QRegularExpression>

namespace tolv {

DecimalInput parseDecimalInput(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    // Forms that a general number parser would take but that are no amount at a till.
    static const QRegularExpression special(
        QStringLiteral("^[+-]?(nan|inf(inity)?|(\\d+(\\.\\d*)?|\\.\\d+)e[+-]?\\d+)$"),
        QRegularExpression::CaseInsensitiveOption);
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t = t.trimmed();
    if (special.match(t).hasMatch()) return {0, true};
    if (!plain.match(t).hasMatch()) return {0, false};
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return {ok ? v : 0, false};
}

QString discountFieldText(double value) {
    return value > 0 ? QString::number(value, 'g', QLocale::FloatingPointShortest) : QString();
}

}  // namespace tolv
