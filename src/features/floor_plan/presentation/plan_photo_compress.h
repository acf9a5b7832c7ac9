#pragma once
// A chosen room photo made small enough to store with the plan: JPEG at falling widths
// and qualities until it fits in 600 KiB, as Base64 text. The header's dimensions are
// checked before any pixel is decoded, and the image is decoded already scaled down.
#include <QByteArray>
#include <QList>
#include <QString>
#include <variant>

namespace tolv {

inline constexpr qsizetype kPlanPhotoMaxBytes = 614'400;

struct PlanPhotoFailure {
    QString message;  // "decode failed", "photo too large", ...
};

std::variant<QString, PlanPhotoFailure> compressPlanPhoto(const QByteArray& bytes);

// The file patterns of the photo kinds that can be decoded here, of those a venue uses
// (JPEG, PNG, WebP), given the formats the image reader knows: "*.jpg *.jpeg *.png".
QString planPhotoPatterns(const QList<QByteArray>& readable);
// The same for the running program's image reader.
QString planPhotoPatterns();

}  // namespace tolv
