#include "state/update_checks.h"

#include <QPointer>
#include <QTimer>

#include <random>

#include "platform/app_log.h"
#include "state/background.h"
#include "state/providers.h"

namespace tolvara {

std::optional<LatestRelease> UpdateCheckStatus::available() const {
  if (latest && latest->isNewerThan()) return latest;
  return std::nullopt;
}

bool UpdateCheckStatus::showsBanner(const AppSettings& settings) const {
  const auto release = available();
  if (!release || hiddenThisRun) return false;
  return release->critical || settings.updateDismissedVersion != release->version;
}

UpdateCheckNotifier::UpdateCheckNotifier(SettingsNotifier& settings, bool demo,
                                         UpdateCheckOptions options, QObject* parent)
    : QObject(parent), settings_(settings), demo_(demo), options_(std::move(options)) {
  if (!options_.fetch) options_.fetch = [] { return fetchLatestRelease(); };
  if (!options_.clock) options_.clock = systemClock;
  if (!options_.random) {
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    options_.random = [generator](std::int64_t maxInclusive) {
      return std::uniform_int_distribution<std::int64_t>(0, maxInclusive)(*generator);
    };
  }
  if (!options_.installedByPackageManager) {
    options_.installedByPackageManager = [] { return installedByPackageManager(); };
  }
  const AppSettings& current = settings_.state();
  if (!current.updateLatestRelease.empty()) {
    try {
      status_.latest = LatestRelease::fromJson(current.updateLatestRelease);
    } catch (const ReleaseFormatError&) {
      // A stored record this version cannot read counts as none.
    }
  }
  modeSeen_ = current.updateCheck;
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] {
    QPointer<UpdateCheckNotifier> self(this);
    checkNow([self](std::optional<LatestRelease>, std::optional<QString> error) {
      if (error) appLogger("updates").info("Update check failed: " + error->toStdString());
      if (self) self->schedule();
    });
  });
  connect(&settings_, &SettingsNotifier::changed, this, [this] {
    if (settings_.state().updateCheck == modeSeen_) return;
    modeSeen_ = settings_.state().updateCheck;
    schedule();
  });
}

UpdateCheckNotifier::~UpdateCheckNotifier() = default;

void UpdateCheckNotifier::set(UpdateCheckStatus next) {
  status_ = std::move(next);
  Q_EMIT changed();
}

bool UpdateCheckNotifier::applies() const {
  return !options_.installedByPackageManager() && !demo_;
}

void UpdateCheckNotifier::schedule() {
  timer_->stop();
  if (!applies() || settings_.state().updateCheck != UpdateCheckMode::automatic) {
    return;
  }
  std::optional<Timestamp> last = settings_.state().updateCheckedAt;
  if (lastStartedThisRun_ && (!last || *lastStartedThisRun_ > *last)) last = lastStartedThisRun_;
  const auto delay = UpdateSchedule::nextDelay(last, options_.clock(), options_.random);
  timer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
}

std::optional<std::chrono::milliseconds> UpdateCheckNotifier::plannedDelay() const {
  if (!timer_->isActive()) return std::nullopt;
  return timer_->intervalAsDuration();
}

void UpdateCheckNotifier::checkNow(Checked done) {
  if (options_.installedByPackageManager()) {
    if (done) done(std::nullopt, std::nullopt);
    return;
  }
  if (status_.checking) {
    if (done) done(status_.latest, std::nullopt);
    return;
  }
  UpdateCheckStatus checking = status_;
  checking.checking = true;
  set(checking);
  lastStartedThisRun_ = options_.clock();
  QPointer<UpdateCheckNotifier> self(this);
  const auto finishFailed = [self, done](const QString& error) {
    if (self && self->status_.checking) {
      UpdateCheckStatus idle = self->status_;
      idle.checking = false;
      self->set(idle);
    }
    if (done) done(std::nullopt, error);
  };
  runInBackground(
      this, options_.fetch,
      [self, done, finishFailed](LatestRelease release) {
        if (!self) return;
        const Timestamp at = self->options_.clock();
        self->settings_.update(
            [at, release](const AppSettings& settings) {
              AppSettings::Changes changes;
              changes.updateCheckedAt = std::optional<Timestamp>(at);
              changes.updateLatestRelease = release.toJson();
              return settings.copyWith(changes);
            },
            [self, done, finishFailed, release](const std::optional<QString>& error) {
              if (error) {
                finishFailed(*error);
                return;
              }
              if (!self) return;
              UpdateCheckStatus next;
              next.latest = release;
              next.hiddenThisRun = self->status_.hiddenThisRun && self->status_.latest &&
                                   self->status_.latest->version == release.version;
              self->set(next);
              if (done) done(release, std::nullopt);
            });
      },
      [finishFailed](std::exception_ptr error) {
        finishFailed(QString::fromStdString(describeError(error)));
      });
}

void UpdateCheckNotifier::setMode(UpdateCheckMode mode) {
  settings_.update([mode](const AppSettings& settings) {
    AppSettings::Changes changes;
    changes.updateCheck = mode;
    return settings.copyWith(changes);
  });
}

void UpdateCheckNotifier::dismiss(std::function<void(const std::optional<QString>&)> done) {
  const auto release = status_.available();
  if (!release) {
    if (done) done(std::nullopt);
    return;
  }
  UpdateCheckStatus hidden = status_;
  hidden.hiddenThisRun = true;
  set(hidden);
  if (release->critical) {
    if (done) done(std::nullopt);
    return;
  }
  settings_.update(
      [version = release->version](const AppSettings& settings) {
        AppSettings::Changes changes;
        changes.updateDismissedVersion = std::optional<std::string>(version);
        return settings.copyWith(changes);
      },
      [done](const std::optional<QString>& error) {
        if (done) done(error);
      });
}

QString updateHostName() {
  // The host part of the release record's address.
  const QString url =
      QString::fromUtf8(kReleaseRecordUrl.data(), static_cast<qsizetype>(kReleaseRecordUrl.size()));
  return url.section(QLatin1Char('/'), 2, 2);
}

QString updateCheckExplanation() {
  const QString host = updateHostName();
  return QStringLiteral("TOLVARA downloads one small file from ") + host +
         QStringLiteral(
             " (latest.json) with the newest version number and its notes, and "
             "compares it with this version on your device. The request carries no "
             "version, device, operating system, account or identifier, and no "
             "cookies; like any web request, it shows ") +
         host + QStringLiteral(" your IP address. Nothing is downloaded or installed by itself.");
}

QString downloadPageAddress() {
  return QStringLiteral("https://tolvara.app/download");
}

}  // namespace tolvara
