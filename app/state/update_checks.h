// When TOLVARA looks for a newer release of itself, and what the screens show about it: the
// latest release known, whether a check runs, whether the banner is hidden. The user's choices
// live in the settings ("updateCheck", "updateCheckedAt", "updateLatestRelease",
// "updateDismissedVersion"). UI thread only; the download runs on a worker.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "platform/update_check.h"
#include "state/app_settings.h"
#include "util/clock.h"

class QTimer;

namespace tolvara {

class SettingsNotifier;

struct UpdateCheckStatus {
  std::optional<LatestRelease> latest{};
  bool checking = false;
  bool hiddenThisRun = false;

  // The latest release when it is newer than this one.
  [[nodiscard]] std::optional<LatestRelease> available() const;
  [[nodiscard]] bool showsBanner(const AppSettings& settings) const;
};

// What tests and the demo workspace replace.
struct UpdateCheckOptions {
  std::function<LatestRelease()> fetch{};  // runs on a worker; default fetchLatestRelease
  Clock clock = systemClock;
  RandomSeconds random{};                             // default a generator made with the notifier
  std::function<bool()> installedByPackageManager{};  // default the environment's answer
};

class UpdateCheckNotifier : public QObject {
  Q_OBJECT

 public:
  using Checked =
      std::function<void(std::optional<LatestRelease> release, std::optional<QString> error)>;

  UpdateCheckNotifier(SettingsNotifier& settings, bool demo, UpdateCheckOptions options = {},
                      QObject* parent = nullptr);
  ~UpdateCheckNotifier() override;

  [[nodiscard]] const UpdateCheckStatus& state() const { return status_; }
  // Plans the next automatic check (none in the demo, with "ask" or "off", or under a package
  // manager).
  void schedule();
  // Checks now; `done` gets the release found or why the check failed.
  void checkNow(Checked done = {});
  void setMode(UpdateCheckMode mode);
  // Hides the banner: for this run, and for good unless the release is critical.
  void dismiss(std::function<void(const std::optional<QString>& error)> done = {});
  // The wait of the planned check, when one is planned.
  [[nodiscard]] std::optional<std::chrono::milliseconds> plannedDelay() const;
  // Whether this copy looks for updates itself: not in the demo, nor when Flatpak or Snap
  // installed it (their stores bring updates).
  [[nodiscard]] bool applies() const;

 Q_SIGNALS:
  void changed();

 private:
  void set(UpdateCheckStatus next);

  SettingsNotifier& settings_;
  bool demo_;
  UpdateCheckOptions options_;
  UpdateCheckStatus status_;
  QTimer* timer_ = nullptr;
  std::optional<Timestamp> lastStartedThisRun_;
  UpdateCheckMode modeSeen_;
};

// The host the release record comes from, named in the explanations.
QString updateHostName();
// What a check downloads and what it tells the host, as the question and Settings say it.
QString updateCheckExplanation();
// The page a newer release is downloaded from.
QString downloadPageAddress();

}  // namespace tolvara
