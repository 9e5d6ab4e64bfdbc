// The background picture made ready to paint: decoded no larger than the window needs, blurred
// once, and sampled small for the legibility measures. Also the one-entry cache that lets a
// rebuilt shell show the same picture at once.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

namespace tolvara {

struct PreparedBackdrop {
  QImage image;
  std::shared_ptr<const QByteArray> pixels;  // straight RGBA of the sample
  int sampleWidth = 0;
};

struct BackdropKey {
  double blur = 0;  // blur × device pixel ratio
  double devicePixelRatio = 1;
  QString imagePath;
  bool operator==(const BackdropKey&) const = default;
};

// Width and height, each padded up to the next 256 px step.
QSize backdropBucket(const QSize& physical);
// Whether `have` is at least as large as `need` on both sides.
bool bucketCovers(const QSize& have, const QSize& need);

// A Gaussian blur (three box passes per axis, edges extended).
QImage gaussianBlurred(const QImage& image, double sigma);

// Decodes `bytes` to cover `bucket` (halved again when sigma is 16 or more), blurs it by
// `sigma` device pixels and samples it at most 160 wide. Throws when the bytes are no picture.
PreparedBackdrop prepareBackdrop(const QByteArray& bytes, double sigma, const QSize& bucket);

// Whether the data is a decodable, non-empty image; false on any error.
bool isDecodablePicture(const QByteArray& bytes);

// The prepared picture of the whole process (one entry).
class BackdropCache {
 public:
  static std::optional<std::shared_ptr<const PreparedBackdrop>> lookup(const BackdropKey& key,
                                                                       const QSize& bucket);
  static void store(const BackdropKey& key, const QSize& bucket,
                    std::shared_ptr<const PreparedBackdrop> picture);
  static void evict();
  static bool empty();
};

}  // namespace tolvara
