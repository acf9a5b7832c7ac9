#pragma once
// The layouts of the shift-close report and the Z report. All printed texts are
// Albanian and fixed.
#include <QDateTime>
#include <QString>
#include <optional>

#include "features/printing/domain/esc_pos_builder.h"
#include "features/shift/domain/shift_report.h"

namespace tolv {

// The Albanian name of a payment method code; "" and "unspecified" print "Pa specifikuar".
QString printedMethod(const QString& code);

// Printed at now.
EscPosBuilder buildShiftReportReceipt(const QString& unitName, const PrinterConfig& printer,
                                      const ShiftReport& report, const QDateTime& now);
// "Printuar" shows time, else now.
EscPosBuilder buildZReportReceipt(const QString& unitName, int number, const PrinterConfig& printer,
                                  const ZReport& report, const std::optional<QDateTime>& time, const QDateTime& now);

}  // namespace tolv
