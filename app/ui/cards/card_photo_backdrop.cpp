#include "ui/cards/card_photo_backdrop.h"

#include <QCoreApplication>
#include <QFuture>
#include <QtConcurrent>
#include <memory>
#include <string>
#include <vector>

#include "media/photo_pixels.h"
#include "media/text_card_background.h"
#include "media/text_card_readers.h"
#include "media/text_card_render.h"
#include "platform/app_storage.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"

namespace tolvara {

namespace {

struct ReadPhoto {
  std::optional<PhotoPixels> pixels;
  QImage image;
};

// One photo at a time: the post has one card background.
struct PhotoCache {
  std::string path;
  bool reading = false;
  std::optional<ReadPhoto> read;
  std::vector<std::function<void()>> waiting;
  // The backdrop of the last background asked for: it keeps its composed picture while only
  // the words change.
  std::string backdropKey;
  std::optional<TextCardBackdrop> backdrop;
};

PhotoCache& photoCache() {
  static PhotoCache cache;
  return cache;
}

ReadPhoto readPhoto(const std::shared_ptr<AppStorage>& storage, const std::string& path) {
  ReadPhoto out;
  try {
    const std::string bytes = storage->readMedia(path);
    out.pixels = readPhotoPixels(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 kCardPhotoSide);
    if (out.pixels) out.image = imageOfPixels(*out.pixels);
  } catch (const std::exception&) {
    // An unreadable photo leaves the card plain, as the finished card is then.
    out.pixels.reset();
  }
  return out;
}

}  // namespace

std::optional<TextCardPainterBackdrop> cardPhotoBackdrop(AppServices& services,
                                                         const MediaAttachment& card,
                                                         std::function<void()> whenRead) {
  const auto parameters = textCardParametersOf(card);
  if (!parameters || !parameters->contains("background")) return std::nullopt;
  const auto& json = services.composer()->notifier()->state().textCardBackground;
  if (!json) return std::nullopt;
  return previewBackdrop(services, TextCardBackground::tryParse(*json), std::move(whenRead));
}

std::optional<TextCardPainterBackdrop> previewBackdrop(
    AppServices& services, const std::optional<TextCardBackground>& background,
    std::function<void()> whenRead) {
  if (!background || background->photo.path.empty()) return std::nullopt;

  PhotoCache& cache = photoCache();
  if (cache.path != background->photo.path) {
    cache = PhotoCache{};
    cache.path = background->photo.path;
  }
  if (!cache.read) {
    if (whenRead) cache.waiting.push_back(std::move(whenRead));
    if (cache.reading) return std::nullopt;
    cache.reading = true;
    const std::string path = cache.path;
    QtConcurrent::run([storage = services.storage(), path] {
      return readPhoto(storage, path);
    }).then(QCoreApplication::instance(), [path](ReadPhoto photo) {
      PhotoCache& now = photoCache();
      if (now.path != path) return;  // another photo was chosen meanwhile
      now.reading = false;
      now.read = std::move(photo);
      const auto waiting = std::move(now.waiting);
      now.waiting.clear();
      for (const auto& call : waiting) call();
    });
    // A read that ended before `then` was attached has run its continuation already, inside
    // this call: the picture is ready, and returning none would overwrite what the waiters
    // just drew with a card without its photo.
    if (cache.path != background->photo.path || !cache.read) return std::nullopt;
  }
  if (!cache.read->pixels) return std::nullopt;
  const std::string key = background->toRenderParameters().dump();
  if (!cache.backdrop || cache.backdropKey != key) {
    cache.backdropKey = key;
    cache.backdrop.emplace(cache.read->pixels, *background, cache.read->image);
  }
  return painterBackdropOf(*cache.backdrop);
}

}  // namespace tolvara
