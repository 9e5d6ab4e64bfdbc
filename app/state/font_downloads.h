// The application's side of downloadable fonts: every request to the font service waits for the
// user's consent, the catalogue is loaded and refreshed, installs run one per font with progress
// and cancellation, fonts are removed, licences read and everything deleted on request. The work
// itself is the core's font catalogue, installer and storage, run on worker threads.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fonts/font_catalog.h"
#include "fonts/font_fetch.h"
#include "fonts/font_installer.h"
#include "model/media_attachment.h"
#include "state/app_settings.h"
#include "util/clock.h"

namespace tolvara {

inline constexpr const char* kFontDownloadsNotAllowed =
    "Font downloads are not allowed on this device";
inline constexpr const char* kSavedFontListShown =
    "Could not read the font list again, so this is the saved one.";

struct FontDownloadsState {
  std::optional<FontCatalog> catalog{};
  bool loadingCatalog = false;
  std::optional<std::string> catalogProblem{};
  std::map<std::string, FontInstallProgress> installs{};  // by font id
  std::map<std::string, QString> previews{};              // font id → engine family

  struct Changes {
    std::optional<FontCatalog> catalog{};  // a catalogue is never cleared this way
    std::optional<std::optional<std::string>> catalogProblem{};
    std::optional<std::map<std::string, FontInstallProgress>> installs{};
    std::optional<bool> loadingCatalog{};
    std::optional<std::map<std::string, QString>> previews{};
  };
  [[nodiscard]] FontDownloadsState copyWith(const Changes& changes) const;
};

// What the notifier works with; the composition root fills it from its services.
struct FontDownloadsServices {
  std::filesystem::path dataDir;
  FontHttpClient client;
  FontEndpoints endpoints;
  Clock clock;
  FontDrawCheck drawCheck;
  std::function<FontDownloadMode()> mode;
  std::function<void(FontDownloadMode)> storeMode;  // through the settings holder
  // After a font arrived, been removed or everything was deleted: lists and readiness are read
  // again, and pictures drawn without an arrived family are made again.
  std::function<void()> fontsChanged;
  std::function<void(const DownloadedFont&)> fontArrived;
  std::function<void(const QString& family)> forgetFamily;
  std::function<void(const DownloadedFont&, const AddedFontFiles&)> weightsAdded;
  // Draws again, in the stored drafts and scheduled posts, the pictures drawn without the
  // family; answers how many posts. Runs on a worker.
  std::function<int(const std::string& family)> remakePictures;
};

// The font service's addresses: its API and the content network that mirrors it.
[[nodiscard]] FontEndpoints fontServiceEndpoints();

// The engine family a catalogue font's preview is registered under.
[[nodiscard]] QString fontPreviewFamily(const std::string& id);

class FontDownloadsNotifier : public QObject {
  Q_OBJECT
 public:
  explicit FontDownloadsNotifier(FontDownloadsServices services, QObject* parent = nullptr);
  ~FontDownloadsNotifier() override;

  [[nodiscard]] const FontDownloadsState& state() const { return state_; }

  [[nodiscard]] bool allowed() const;
  void setMode(FontDownloadMode mode);
  // The service the downloads reach, for the consent question that names its hosts.
  [[nodiscard]] const FontEndpoints& endpoints() const { return services_.endpoints; }
  // Points later requests at another font service (a local one in the tests).
  void useService(FontEndpoints endpoints, FontHttpClient client);

  // Does nothing without consent or while a load runs. A failure other than the service's
  // sentence reaches the caller; the loading flag is cleared on every path.
  QFuture<void> openCatalog(bool refresh = false);
  // Fail with kFontDownloadsNotAllowed without consent.
  QFuture<FontInstallPlan> plan(const std::string& id);
  QFuture<FontFamilyDetail> detail(const std::string& id);
  // The installed font; nothing when cancelled, when everything was deleted meanwhile, or when
  // that font is already being installed.
  QFuture<std::optional<DownloadedFont>> install(const FontInstallPlan& plan);
  // The font with its new weights; nothing when cancelled or while that font is being installed.
  QFuture<std::optional<DownloadedFont>> addWeights(const DownloadedFont& font,
                                                    const FontFamilyDetail& detail,
                                                    const std::vector<int>& weights);
  // True when a running install was told to stop.
  bool cancelInstall(const std::string& id);
  QFuture<void> remove(const DownloadedFont& font);
  QFuture<std::optional<std::string>> licenseOf(const DownloadedFont& font);
  // Stops running installs and waits for them, so nothing is written once the returned future
  // has finished; then deletes every downloaded font, preview and the saved list.
  QFuture<void> deleteAll();

  // Fetches the preview file of a catalogue font (from the cache when there) and registers it
  // under fontPreviewFamily; then `previews` holds it. Each font once: again only after the rate
  // limit (20 a minute) refused it, or after deleteAll. Nothing without consent; a file that is
  // no whole font or a service failure ends quietly.
  QFuture<void> requestPreview(const FontCatalogEntry& entry);

  // The number of stored posts whose pictures drawn without `family` were made again; the work
  // runs on a worker. An install calls it once the font is there.
  QFuture<int> remakePicturesDrawnWithout(const std::string& family);

  // Whether the generated picture was drawn with a fallback because `family` was missing.
  [[nodiscard]] static bool drawnWithout(const MediaAttachment& attachment,
                                         const std::string& family);

 Q_SIGNALS:
  void changed();

 private:
  void set(FontDownloadsState next);
  FontInstallProgressCallback progressInto(const std::string& id,
                                           const std::shared_ptr<FontInstallCancel>& token);
  void finished(const std::string& id, const std::shared_ptr<FontInstallCancel>& token);
  // Runs an install's writing on a worker (deleting everything waits for it) and hands what it
  // wrote to `arrived` on this thread; nothing when it was cancelled or everything was deleted
  // while it wrote.
  template <typename Work, typename Arrived>
  QFuture<std::optional<DownloadedFont>> whenWritten(
      const std::string& id, const std::shared_ptr<FontInstallCancel>& token, Work work,
      Arrived arrived);
  [[nodiscard]] FontInstaller installer() const;

  FontDownloadsServices services_;
  FontDownloadsState state_{};
  std::map<std::string, std::shared_ptr<FontInstallCancel>> cancels_;
  std::vector<QFuture<void>> running_;  // worker parts of installs that may still write
  int deletions_ = 0;                   // goes up with every deleteAll
  std::set<std::string> requestedPreviews_;
  struct PreviewLimit;
  std::shared_ptr<PreviewLimit> previewLimit_;  // made on first use, used on workers
};

}  // namespace tolvara
