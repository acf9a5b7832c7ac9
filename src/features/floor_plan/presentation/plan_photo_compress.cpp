/*
 * Re-encodes a photo as JPEG in up to three passes, each from the original bytes, and returns the
 * first result within the byte limit as Base64 text. A photo that cannot be read or made small
 * enough comes back as a failure value. Apart from that, format names are turned into a string of
 * file patterns.
 */
#include "features/floor_plan/presentation/plan_photo_compress.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>

#include "features/floor_plan/presentation/plan_photo.h"

namespace tolv {

std::variant<QString, PlanPhotoFailure> compressPlanPhoto(const QByteArray& bytes) {
    struct Attempt {
        int maxWidth, quality;
    };
    for (const Attempt a : {Attempt{1600, 72}, Attempt{1200, 60}, Attempt{900, 50}}) {
        QBuffer source;
        source.setData(bytes);
        QImageReader header(&source);
        const QSize size = header.size();  // from the header alone
        if (!size.isValid() || size.isEmpty()) return PlanPhotoFailure{"decode failed"};
        // A header claiming an enormous picture is refused before anything is decoded.
        if (size.width() > kPlanPhotoMaxSourceSide || size.height() > kPlanPhotoMaxSourceSide)
            return PlanPhotoFailure{"photo too large"};
        // A photo is not enlarged: 4000 x 3000 is tried at 1600 x 1200, 1200 x 900 and 900 x 675,
        // while one 800 wide keeps its size and only loses quality.
        const int width = std::min(a.maxWidth, size.width());
        // The lower bound of 1 matters for thin strips: 16000 x 2 at width 1600 would round to
        // height 0.
        const int height = std::max(1, int(std::lround(double(size.height()) * width / size.width())));
        // A fresh buffer starts at the first byte, wherever reading the header left the other one.
        QBuffer again;
        again.setData(bytes);
        QImageReader reader(&again);
        reader.setScaledSize(QSize(width, height));
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return PlanPhotoFailure{"decode failed"};
        QByteArray jpeg;
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(a.quality);
        if (!writer.write(image)) return PlanPhotoFailure{"decode failed"};
        // The limit applies to the JPEG bytes; Base64 adds a third, so 614,400 bytes become
        // 819,200 characters.
        if (jpeg.size() <= kPlanPhotoMaxBytes) return QString::fromLatin1(jpeg.toBase64());
    }
    return PlanPhotoFailure{"photo too large"};
}

QString planPhotoPatterns(const QList<QByteArray>& readable) {
    QStringList patterns;
    const std::pair<const char*, const char*> kinds[] = {{"jpeg", "*.jpg *.jpeg"}, {"png", "*.png"}, {"webp", "*.webp"}};
    // The order of the patterns follows kinds, not the list passed in.
    for (const auto& [format, pattern] : kinds)
        if (readable.contains(QByteArray(format))) patterns << QLatin1String(pattern);
    return patterns.join(QLatin1Char(' '));
}

QString planPhotoPatterns() { return planPhotoPatterns(QImageReader::supportedImageFormats()); }

}  // namespace tolv
