#include "state/font_downloads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

#include "fonts/font_files.h"
#include "fonts/font_storage.h"
#include "media/font_registration.h"

namespace tolvara {
namespace {

// Runs on the worker pool; a failure reaches the future as thrown, not wrapped, so callers and
// continuations can tell the service's sentence from a cancellation.
template <typename Work>
auto onWorker(Work work) -> QFuture<std::invoke_result_t<Work>> {
  using Result = std::invoke_result_t<Work>;
  return QtConcurrent::run([work = std::move(work)](QPromise<Result>& promise) mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        work();
      } else {
        promise.addResult(work());
      }
    } catch (...) {
      promise.setException(std::current_exception());
    }
  });
}

template <typename Result>
QFuture<Result> refused() {
  QPromise<Result> promise;
  promise.start();
  promise.setException(std::make_exception_ptr(FontDownloadException(kFontDownloadsNotAllowed)));
  promise.finish();
  return promise.future();
}

}  // namespace

FontEndpoints fontServiceEndpoints() {
  return FontEndpoints{"https://api.fontsource.org/v1/fonts",
                       "https://cdn.jsdelivr.net/fontsource/fonts",
                       "https://cdn.jsdelivr.net/npm/@fontsource"};
}

QString fontPreviewFamily(const std::string& id) {
  return QStringLiteral("TOLVARA font preview: ") + QString::fromStdString(id);
}

struct FontDownloadsNotifier::PreviewLimit {
  explicit PreviewLimit(Clock clock) : limiter(std::move(clock)) {}
  std::mutex mutex;
  FontPreviewLimiter limiter;
};

FontDownloadsState FontDownloadsState::copyWith(const Changes& changes) const {
  FontDownloadsState next = *this;
  if (changes.catalog) next.catalog = changes.catalog;
  if (changes.catalogProblem) next.catalogProblem = *changes.catalogProblem;
  if (changes.installs) next.installs = *changes.installs;
  if (changes.loadingCatalog) next.loadingCatalog = *changes.loadingCatalog;
  if (changes.previews) next.previews = *changes.previews;
  return next;
}

FontDownloadsNotifier::FontDownloadsNotifier(FontDownloadsServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

FontDownloadsNotifier::~FontDownloadsNotifier() {
  // Workers keep their own copies of what they use; they only need to stop.
  for (auto& [id, token] : cancels_) token->cancelled.store(true);
}

void FontDownloadsNotifier::set(FontDownloadsState next) {
  state_ = std::move(next);
  Q_EMIT changed();
}

bool FontDownloadsNotifier::allowed() const {
  return services_.mode && services_.mode() == FontDownloadMode::on;
}

void FontDownloadsNotifier::setMode(FontDownloadMode mode) {
  if (services_.storeMode) services_.storeMode(mode);
}

void FontDownloadsNotifier::useService(FontEndpoints endpoints, FontHttpClient client) {
  services_.endpoints = std::move(endpoints);
  services_.client = std::move(client);
}

FontInstaller FontDownloadsNotifier::installer() const {
  return FontInstaller(services_.client, services_.dataDir, services_.endpoints, services_.clock,
                       services_.drawCheck);
}

QFuture<void> FontDownloadsNotifier::openCatalog(bool refresh) {
  if (!allowed() || state_.loadingCatalog) return QtFuture::makeReadyFuture();
  set(state_.copyWith({.loadingCatalog = true}));
  return onWorker([dataDir = services_.dataDir, client = services_.client, clock = services_.clock,
                   endpoints = services_.endpoints,
                   refresh] { return loadFontCatalog(dataDir, client, clock, endpoints, refresh); })
      .then(this, [this](QFuture<FontCatalogResult> done) {
        try {
          FontCatalogResult result = done.result();
          std::optional<std::string> problem;
          if (result.savedFallback) problem = kSavedFontListShown;
          set(state_.copyWith({.catalog = std::move(result.catalog),
                               .catalogProblem = problem,
                               .loadingCatalog = false}));
        } catch (const FontDownloadException& e) {
          set(state_.copyWith(
              {.catalogProblem = std::optional<std::string>(e.what()), .loadingCatalog = false}));
        } catch (...) {
          // Any other failure still ends this load, or no later load could start.
          set(state_.copyWith({.loadingCatalog = false}));
          throw;
        }
      });
}

QFuture<FontInstallPlan> FontDownloadsNotifier::plan(const std::string& id) {
  if (!allowed()) return refused<FontInstallPlan>();
  return onWorker([installer = installer(), id] { return installer.plan(id); });
}

QFuture<FontFamilyDetail> FontDownloadsNotifier::detail(const std::string& id) {
  if (!allowed()) return refused<FontFamilyDetail>();
  return onWorker([installer = installer(), id] { return installer.detail(id); });
}

template <typename Work, typename Arrived>
QFuture<std::optional<DownloadedFont>> FontDownloadsNotifier::whenWritten(
    const std::string& id, const std::shared_ptr<FontInstallCancel>& token, Work work,
    Arrived arrived) {
  using Written = std::invoke_result_t<Work>;
  QFuture<Written> writing = onWorker(std::move(work));
  std::erase_if(running_, [](const QFuture<void>& f) { return f.isFinished(); });
  running_.push_back(QFuture<void>(writing));

  const int deletionsAtStart = deletions_;
  return writing.then(this,
                      [this, id, token, deletionsAtStart, arrived = std::move(arrived)](
                          QFuture<Written> done) -> std::optional<DownloadedFont> {
                        std::optional<Written> written;
                        try {
                          written = done.result();
                        } catch (const FontInstallCancelled&) {
                          finished(id, token);
                          return std::nullopt;
                        } catch (...) {
                          finished(id, token);
                          throw;
                        }
                        finished(id, token);
                        // Everything was deleted while the files were written: the font is
                        // gone again.
                        if (deletionsAtStart != deletions_) return std::nullopt;
                        return arrived(std::move(*written));
                      });
}

QFuture<std::optional<DownloadedFont>> FontDownloadsNotifier::install(const FontInstallPlan& plan) {
  if (!allowed()) {
    return refused<std::optional<DownloadedFont>>();
  }
  const std::string id = plan.detail.id;
  if (state_.installs.contains(id))
    return QtFuture::makeReadyFuture(std::optional<DownloadedFont>{});

  auto token = std::make_shared<FontInstallCancel>();
  cancels_[id] = token;
  auto installs = state_.installs;
  installs[id] = FontInstallProgress{0, static_cast<int>(plan.files.size())};
  set(state_.copyWith({.installs = std::move(installs)}));

  FontInstallProgressCallback onProgress = progressInto(id, token);
  return whenWritten(
      id, token,
      [installer = installer(), plan, token, onProgress] {
        return installer.install(plan, *token, onProgress);
      },
      [this](DownloadedFont font) -> std::optional<DownloadedFont> {
        if (services_.forgetFamily) services_.forgetFamily(QString::fromStdString(font.family));
        if (services_.fontsChanged) services_.fontsChanged();
        if (services_.fontArrived) services_.fontArrived(font);
        // The pictures wait for their font no longer; the install does not wait for them.
        (void)remakePicturesDrawnWithout(font.family);
        return font;
      });
}

QFuture<std::optional<DownloadedFont>> FontDownloadsNotifier::addWeights(
    const DownloadedFont& font, const FontFamilyDetail& detail, const std::vector<int>& weights) {
  if (!allowed()) return refused<std::optional<DownloadedFont>>();
  const std::string id = font.id;
  if (state_.installs.contains(id))
    return QtFuture::makeReadyFuture(std::optional<DownloadedFont>{});
  auto token = std::make_shared<FontInstallCancel>();
  cancels_[id] = token;

  FontInstallProgressCallback onProgress = progressInto(id, token);
  return whenWritten(
      id, token,
      [installer = installer(), font, detail, weights, token, onProgress] {
        return installer.addWeights(font, detail, weights, *token, onProgress);
      },
      [this](std::pair<DownloadedFont, AddedFontFiles> added) -> std::optional<DownloadedFont> {
        if (services_.weightsAdded) services_.weightsAdded(added.first, added.second);
        if (services_.fontsChanged) services_.fontsChanged();
        return added.first;
      });
}

FontInstallProgressCallback FontDownloadsNotifier::progressInto(
    const std::string& id, const std::shared_ptr<FontInstallCancel>& token) {
  // Called on the worker; the state changes on the UI thread, only while the run is current.
  QPointer<FontDownloadsNotifier> self(this);
  return [self, id, token](FontInstallProgress progress) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id, token, progress] {
          if (!self) return;
          const auto running = self->cancels_.find(id);
          if (running == self->cancels_.end() || running->second != token) return;
          auto next = self->state_.installs;
          next[id] = progress;
          self->set(self->state_.copyWith({.installs = std::move(next)}));
        },
        Qt::QueuedConnection);
  };
}

void FontDownloadsNotifier::finished(const std::string& id,
                                     const std::shared_ptr<FontInstallCancel>& token) {
  const auto running = cancels_.find(id);
  if (running == cancels_.end() || running->second != token) return;
  cancels_.erase(running);
  auto installs = state_.installs;
  installs.erase(id);
  set(state_.copyWith({.installs = std::move(installs)}));
}

bool FontDownloadsNotifier::cancelInstall(const std::string& id) {
  const auto running = cancels_.find(id);
  if (running == cancels_.end()) return false;
  running->second->cancelled.store(true);
  return true;
}

QFuture<void> FontDownloadsNotifier::remove(const DownloadedFont& font) {
  return onWorker([dataDir = services_.dataDir, folder = font.folderName()] {
           deleteCatalogFont(dataDir, folder);
         })
      .then(this, [this, family = QString::fromStdString(font.family)] {
        if (services_.forgetFamily) services_.forgetFamily(family);
        if (services_.fontsChanged) services_.fontsChanged();
      });
}

QFuture<std::optional<std::string>> FontDownloadsNotifier::licenseOf(const DownloadedFont& font) {
  return onWorker([dataDir = services_.dataDir, folder = font.folderName()] {
    return readCatalogFontLicense(dataDir, folder);
  });
}

QFuture<void> FontDownloadsNotifier::deleteAll() {
  for (auto& [id, token] : cancels_) token->cancelled.store(true);
  cancels_.clear();
  ++deletions_;
  // An install past its last test of the token still writes its folder: wait for every running
  // install before deleting, so nothing is written once this has finished.
  std::vector<QFuture<void>> running = std::move(running_);
  running_.clear();
  return onWorker([running, dataDir = services_.dataDir]() mutable {
           for (QFuture<void>& install : running) {
             try {
               install.waitForFinished();
             } catch (...) {  // its own caller hears how it ended
             }
           }
           std::vector<DownloadedFont> fonts = listDownloadedFonts(dataDir);
           deleteFontDownloadData(dataDir);
           return fonts;
         })
      .then(this, [this](const std::vector<DownloadedFont>& fonts) {
        for (const DownloadedFont& font : fonts)
          if (services_.forgetFamily) services_.forgetFamily(QString::fromStdString(font.family));
        setMode(FontDownloadMode::ask);
        requestedPreviews_.clear();
        set(FontDownloadsState{});
        if (services_.fontsChanged) services_.fontsChanged();
      });
}

QFuture<void> FontDownloadsNotifier::requestPreview(const FontCatalogEntry& entry) {
  const std::string id = entry.id;
  if (!allowed() || state_.previews.contains(id)) return QtFuture::makeReadyFuture();
  if (!requestedPreviews_.insert(id).second) return QtFuture::makeReadyFuture();
  if (!previewLimit_) previewLimit_ = std::make_shared<PreviewLimit>(services_.clock);

  enum class Fetched { bytes, refused, nothing };
  struct Preview {
    Fetched fetched = Fetched::nothing;
    std::string bytes;
  };
  constexpr std::size_t kPreviewCap = 30u * 1024u * 1024u;
  const int deletionsAtStart = deletions_;
  return onWorker([dataDir = services_.dataDir, client = services_.client,
                   endpoints = services_.endpoints, limit = previewLimit_, entry] {
           Preview preview;
           if (auto cached = readFontPreview(dataDir, entry.id)) {
             preview.bytes = std::move(*cached);
           } else {
             {
               std::lock_guard lock(limit->mutex);
               if (!limit->limiter.tryStart()) return Preview{Fetched::refused, {}};
             }
             try {
               preview.bytes = fetchFontBytes(
                   client, endpoints.preview(entry.id, entry.previewFile()), kPreviewCap);
             } catch (const FontDownloadException&) {
               return preview;
             }
             if (!isWholeFontFile(preview.bytes)) return preview;
             saveFontPreview(dataDir, entry.id, preview.bytes);
           }
           if (isWholeFontFile(preview.bytes)) preview.fetched = Fetched::bytes;
           return preview;
         })
      .then(this, [this, id, deletionsAtStart](const Preview& preview) {
        // Everything was deleted meanwhile: the preview is gone again, and may be asked anew.
        if (deletionsAtStart != deletions_) return;
        if (preview.fetched == Fetched::refused) {
          requestedPreviews_.erase(id);  // the rate limit allows a later try
          return;
        }
        if (preview.fetched != Fetched::bytes) return;
        const QString family = fontPreviewFamily(id);
        try {
          addFontUnderFamily(QByteArray::fromStdString(preview.bytes), family);
        } catch (const std::exception&) {
          return;
        }
        auto previews = state_.previews;
        previews[id] = family;
        set(state_.copyWith({.previews = std::move(previews)}));
      });
}

QFuture<int> FontDownloadsNotifier::remakePicturesDrawnWithout(const std::string& family) {
  if (!services_.remakePictures) return QtFuture::makeReadyFuture(0);
  return onWorker([remake = services_.remakePictures, family] { return remake(family); });
}

bool FontDownloadsNotifier::drawnWithout(const MediaAttachment& attachment,
                                         const std::string& family) {
  if (!attachment.renderParameters || !attachment.renderParameters->is_object()) return false;
  const Json& p = *attachment.renderParameters;
  const auto isTrue = [&](const char* key) {
    const auto it = p.find(key);
    return it != p.end() && it->is_boolean() && it->get<bool>();
  };
  const std::string wanted = lowerFamily(family);
  const auto familyOf = [&](const Json& font) {
    if (!font.is_object()) return false;
    const auto name = font.find("family");
    return name != font.end() && name->is_string() &&
           lowerFamily(name->get<std::string>()) == wanted;
  };
  if (isTrue("customFontFallback") && p.contains("customFont") && familyOf(p["customFont"]))
    return true;
  if (isTrue("designFontFallback")) return true;
  if (isTrue("fontFallback")) {
    const auto style = p.find("style");
    return style != p.end() && style->is_object() && style->contains("customFont") &&
           familyOf((*style)["customFont"]);
  }
  return false;
}

}  // namespace tolvara
