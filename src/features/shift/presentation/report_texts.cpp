/*
 * Words and colours a cash difference and names payment methods. Text and colour both decide on
 * whole cents, so they cannot disagree about the same amount.
 */
#include "features/shift/presentation/report_texts.h"

#include <cmath>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/sales/domain/payment_method.h"
#include "features/shift/domain/money.h"
#include "features/shift/domain/shift_report.h"

namespace tolv {

QString varianceText(double amount) {
    const std::int64_t c = centsOf(amount);
    if (c == 0) return tolv::tr("Matches expected");
    // The sign is dropped because the sentence carries it: -12.5 reads as short by the text of
    // 12.5.
    const QString magnitude = moneyText(std::fabs(amount));
    return c < 0 ? tolv::tr("Short by {0}", magnitude) : tolv::tr("Over by {0}", magnitude);
}

QColor varianceColor(double amount) {
    const std::int64_t c = centsOf(amount);
    if (c == 0) return AppColors::success();
    return c < 0 ? AppColors::error() : AppColors::info();
}

QString methodLabel(const QString& code) {
    // Handled before the lookup, so a missing method gets a readable name rather than an empty
    // label.
    if (code.isEmpty() || code == kUnspecifiedMethod) return tolv::tr("Unspecified");
    if (const auto m = PaymentMethod::fromCode(code)) return m->label();
    return code;
}

}  // namespace tolv
