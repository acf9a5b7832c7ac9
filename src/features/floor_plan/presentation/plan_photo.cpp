/*
 * Turns a photo's Base64 text into a shared image by way of a short list kept in order of last
 * use. A lookup hashes the text and scans the list; a hit moves to the front, a miss is decoded
 * and pushed there, and the tail is trimmed. The list and the decode counter are plain statics, so
 * calls must come from one thread at a time.
 */
#include "features/floor_plan/presentation/plan_photo.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <list>
#include <utility>

namespace tolv {
namespace {

struct CachedPhoto {
    QByteArray digest;
    std::shared_ptr<const QImage> image;  // none: the text does not decode
};

std::list<CachedPhoto>& cache() {
    static std::list<CachedPhoto> entries;  // most recently used first
    return entries;
}

int& decodes() {
    static int count = 0;
    return count;
}

std::shared_ptr<const QImage> decode(const QByteArray& base64) {
    // Counted before the text is checked, so a text that fails counts as one decode too.
    ++decodes();
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return nullptr;
    QBuffer buffer(&decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();  // from the header, before any pixel is decoded
    if (!size.isValid() || size.width() > kPlanPhotoMaxSourceSide || size.height() > kPlanPhotoMaxSourceSide)
        return nullptr;
    // Both sides have the same limit, so a rotation by the auto transform cannot break it: 4000 x
    // 3000 is read as 2048 x 1536.
    if (std::max(size.width(), size.height()) > kPlanPhotoMaxSide)
        reader.setScaledSize(size.scaled(kPlanPhotoMaxSide, kPlanPhotoMaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    return std::make_shared<const QImage>(std::move(image));
}

}  // namespace

std::shared_ptr<const QImage> decodePlanPhoto(const QString& base64) {
    if (base64.isEmpty()) return nullptr;
    const QByteArray text = base64.toLatin1();
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    auto& entries = cache();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->digest == digest) {
            // Relinks the node without copying the entry.
            entries.splice(entries.begin(), entries, it);
            return entries.front().image;
        }
    }
    // A null image is stored as well, which keeps a broken text from being decoded again while its
    // entry lasts. An evicted image lives on as long as a caller holds its pointer.
    entries.push_front({digest, decode(text)});
    while (int(entries.size()) > kPlanPhotoCacheSize) entries.pop_back();
    return entries.front().image;
}

int planPhotoDecodeCount() { return decodes(); }

}  // namespace tolv
