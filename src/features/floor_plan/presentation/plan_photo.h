#pragma once
// The plan's room photo (base64 JPEG text) as an image. Each distinct text is decoded
// once and shared by every plan, view and editor showing it; a text that fails to decode
// keeps failing without being decoded again. The cache is keyed by the text's SHA-256,
// so two photos never show each other, and holds a bounded number of photos.
#include <QImage>
#include <QString>
#include <memory>

namespace tolv {

// The largest side a decoded photo gets: the floor is at most the canvas's 1000 units
// wide, shown at no more than twice that in pixels. Larger photos are scaled down while
// decoding; photos whose header claims more than kPlanPhotoMaxSourceSide on a side are
// refused without decoding.
inline constexpr int kPlanPhotoMaxSide = 2048;
inline constexpr int kPlanPhotoMaxSourceSide = 16384;
inline constexpr int kPlanPhotoCacheSize = 8;

// None for an empty text or one that does not decode.
std::shared_ptr<const QImage> decodePlanPhoto(const QString& base64);

// How many decodes have run in this process, for tests of the sharing.
int planPhotoDecodeCount();

}  // namespace tolv
