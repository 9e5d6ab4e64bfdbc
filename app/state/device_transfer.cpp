#include "state/device_transfer.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <memory>
#include <utility>

#include "backup/backup_exception.h"
#include "backup/backup_export.h"
#include "backup/passphrase_backup.h"
#include "platform/app_storage.h"
#include "platform/update_check.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/media_host_config.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "util/counted_noun.h"
#include "util/joined.h"

namespace tolvara {
namespace {

// The platform this build runs on, as backups name their source.
constexpr const char* kPlatformName = "Linux";

TransferError failure(const char* prefix, const std::exception_ptr& error) {
  return {QString::fromStdString(prefix + describeError(error))};
}

// "a", "a and b", "a, b and c".
// Everything an import may overwrite, read before it writes, so that a failure at any later
// step can put this device back as it was.
struct ImportUndo {
  struct AccountBefore {
    std::string id;
    std::optional<ConnectedAccount> account;
    std::optional<SecretMap> secrets;
  };
  std::vector<AccountBefore> accounts;
  std::vector<std::string> newPostIds;
  bool mediaHostSecretsSaved = false;
  std::array<std::optional<SecretMap>, 2> mediaHostSecrets{};

  // Best effort, each step on its own: one that fails must not keep the others from running.
  void run(AccountRepository& accountRepo, PostRepository& posts, SecretStore& secrets) const {
    auto attempt = [](auto&& step) {
      try {
        step();
      } catch (const std::exception&) {
        // Keep going: the rest of the old setup still has to come back.
      }
    };
    for (const std::string& id : newPostIds) attempt([&] { posts.delete_(id); });
    // Only what changed is written back: a secret write also notes a fresh sign-in, which an
    // account the import never reached must not get.
    for (const AccountBefore& before : accounts) {
      attempt([&] {
        if (secrets.read(before.id) == before.secrets) return;
        if (before.secrets) {
          secrets.write(before.id, *before.secrets);
        } else {
          secrets.delete_(before.id);
        }
      });
      attempt([&] {
        if (accountRepo.get(before.id) == before.account) return;
        if (before.account) {
          accountRepo.upsert(*before.account);
        } else {
          accountRepo.delete_(before.id);
        }
      });
    }
    if (!mediaHostSecretsSaved) return;
    const std::array<MediaHostSlot, 2> slots{MediaHostSlot::main, MediaHostSlot::fallback};
    for (std::size_t i = 0; i < slots.size(); ++i) {
      attempt([&] {
        if (secrets.read(mediaHostSecretId(slots[i])) == mediaHostSecrets[i]) return;
        if (mediaHostSecrets[i]) {
          secrets.write(mediaHostSecretId(slots[i]), *mediaHostSecrets[i]);
        } else {
          secrets.delete_(mediaHostSecretId(slots[i]));
        }
      });
    }
  }
};

// What the worker half of an import wrote, and how to take it back.
struct StagedImport {
  DeviceImportResult result;
  // The slots the import filled, with the settings they need.
  std::vector<MediaHostRef> hosts;
  AppSettings withHosts;
  ImportUndo undo;
};

// The worker half: accounts with their keys, posts and media-host keys. On failure it undoes
// its own writes before passing the error on.
StagedImport stageImport(const BackupPayload& payload, const DeviceImportChoices& choices,
                         const AppSettings& settings, AccountRepository& accounts,
                         PostRepository& posts, SecretStore& secrets,
                         const AdapterRegistry& registry,
                         const std::filesystem::path& mediaFolder) {
  StagedImport staged;
  staged.withHosts = settings;
  staged.result.mode = payload.mode;

  ImportSelection selection;
  selection.candidates = previewImport(payload, accounts.all(), registry);
  selection.choices = choices.accountChoices;
  selection.selected = choices.selectedAccountIds;
  selection.importPosts = choices.includePosts;
  selection.mediaFolder = mediaFolder;

  for (const ImportCandidate& candidate : selection.candidates) {
    const std::string& incoming = candidate.backupAccount.account.id;
    if (!selection.selected.contains(incoming)) continue;
    auto chosen = selection.choices.find(incoming);
    const ImportChoice choice =
        chosen != selection.choices.end() ? chosen->second : candidate.defaultChoice();
    if (choice == ImportChoice::keep) continue;
    const std::string id = candidate.match ? candidate.match->id : incoming;
    staged.undo.accounts.push_back({id, accounts.get(id), secrets.read(id)});
  }
  if (choices.includePosts) {
    for (const Post& post : payload.posts) {
      if (posts.get(post.id)) continue;
      staged.undo.newPostIds.push_back(post.id);
      if (post.status == PostStatus::scheduled) ++staged.result.scheduledAsDrafts;
    }
  }

  const bool takeHosts =
      choices.includeMediaHosts && payload.mediaHosts && !mediaHostsIn(payload.mediaHosts).empty();
  if (takeHosts) {
    staged.undo.mediaHostSecrets = {secrets.read(mediaHostSecretId(MediaHostSlot::main)),
                                    secrets.read(mediaHostSecretId(MediaHostSlot::fallback))};
    staged.undo.mediaHostSecretsSaved = true;
  }

  try {
    staged.result.report = applyBackup(payload, selection, accounts, posts, secrets);
    if (takeHosts) {
      staged.hosts = mediaHostsIn(payload.mediaHosts);
      staged.withHosts = withImportedMediaHosts(settings, secrets, *payload.mediaHosts);
      staged.result.mediaHostsTaken = static_cast<int>(staged.hosts.size());
    }
  } catch (...) {
    staged.undo.run(accounts, posts, secrets);
    throw;
  }
  staged.result.settingsTaken = choices.includeSettings && payload.settings.has_value();
  return staged;
}

// The settings in force with the import's settings and media-host slots taken over.
AppSettings importedSettings(const AppSettings& current, const BackupPayload& payload,
                             const StagedImport& staged) {
  AppSettings next = current;
  if (staged.result.settingsTaken) next = withImportedSettings(next, *payload.settings);
  for (const MediaHostRef& host : staged.hosts) {
    AppSettings::Changes changes;
    if (host.slot == MediaHostSlot::main) {
      changes.mediaHostId = staged.withHosts.mediaHostId;
      changes.mediaHostConfig = staged.withHosts.mediaHostConfig;
    } else {
      changes.fallbackMediaHostId = staged.withHosts.fallbackMediaHostId;
      changes.fallbackMediaHostConfig = staged.withHosts.fallbackMediaHostConfig;
    }
    next = next.copyWith(changes);
  }
  return next;
}

}  // namespace

bool ExportOptions::includesAnything() const {
  return includeAccounts || includeMediaHosts || includeSettings || includePending ||
         includeHistory;
}

BackupDevice thisBackupDevice() {
  return {kPlatformName, std::string(kRunningVersion), std::string(kPlatformName)};
}

std::string backupFileName(const QDateTime& localNow) {
  std::string device;
  for (char c : std::string(kPlatformName)) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
    if (kept) {
      device += lower;
    } else if (device.empty() || device.back() != '-') {
      device += '-';
    }
  }
  const QDate date = localNow.date();
  const QString day = QStringLiteral("%1-%2-%3")
                          .arg(date.year())
                          .arg(date.month(), 2, 10, QLatin1Char('0'))
                          .arg(date.day(), 2, 10, QLatin1Char('0'));
  return "tolvara-" + device + "-" + day.toStdString() + ".tolvarabackup";
}

Json exportableSettings(const AppSettings& settings) {
  Json values = Json::object();
  const Json file = settings.toJson();
  for (const auto& [key, value] : file.items()) {
    if (isPortableSettingsKey(key)) values[key] = value;
  }
  return values;
}

Json collectDeviceBackup(const ExportOptions& options, const AppSettings& settings,
                         AccountRepository& accounts, PostRepository& posts, SecretStore& secrets,
                         Timestamp now) {
  BackupSelection selection;
  if (!options.includeAccounts) selection.accountIds.emplace();
  selection.device = thisBackupDevice();
  selection.includeHistory = options.includeHistory;
  selection.includePending = options.includePending;
  if (options.includeMediaHosts) selection.mediaHosts = collectMediaHosts(settings, secrets);
  selection.mode = options.mode;
  selection.now = now;
  if (options.includeSettings) selection.settings = exportableSettings(settings);
  return collectBackup(selection, accounts, posts, secrets);
}

std::vector<std::uint8_t> buildDeviceBackupNow(
    const ExportOptions& options, const AppSettings& settings, AccountRepository& accounts,
    PostRepository& posts, SecretStore& secrets, const std::string& passphrase, Timestamp now,
    const std::function<void(DeviceBackupStep)>& onStep) {
  if (onStep) onStep(DeviceBackupStep::collecting);
  const Json payload = collectDeviceBackup(options, settings, accounts, posts, secrets, now);
  if (onStep) onStep(DeviceBackupStep::encrypting);
  return encryptBackup(payload, passphrase);
}

BackupPayload openDeviceBackupNow(const std::vector<std::uint8_t>& bytes,
                                  const std::string& passphrase) {
  return BackupPayload::parse(decryptBackup(bytes, passphrase));
}

void buildDeviceBackup(AppServices& services, const ExportOptions& options,
                       const std::string& passphrase, QObject* context, BackupBuilt done,
                       std::function<void(DeviceBackupStep)> onStep) {
  auto accounts = services.accountRepository();
  auto posts = services.postRepository();
  auto secrets = services.secrets();
  const Timestamp now = services.clock()();
  QPointer<QObject> alive(context);
  auto step = [alive, onStep = std::move(onStep)](DeviceBackupStep reached) {
    if (!onStep) return;
    onUiThread([alive, onStep, reached] {
      if (alive) onStep(reached);
    });
  };
  runInBackground(
      context,
      [options, settings = services.settings(), accounts, posts, secrets, passphrase, now, step] {
        return buildDeviceBackupNow(options, settings, *accounts, *posts, *secrets, passphrase, now,
                                    step);
      },
      [done](std::vector<std::uint8_t> bytes) { done(std::move(bytes), std::nullopt); },
      [done](std::exception_ptr error) {
        done(std::nullopt, failure("Could not export: ", error));
      });
}

void openDeviceBackup(std::vector<std::uint8_t> bytes, std::vector<std::string> passphrases,
                      QObject* context, BackupOpened done) {
  if (passphrases.empty()) passphrases.emplace_back();
  runInBackground(
      context,
      [bytes = std::move(bytes), passphrases = std::move(passphrases)] {
        return openWithPassphraseAttempts(passphrases, [&](const std::string& passphrase) {
          return openDeviceBackupNow(bytes, passphrase);
        });
      },
      [done](BackupPayload payload) { done(std::move(payload), std::nullopt); },
      [done](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const BackupException& backup) {
          done(std::nullopt, TransferError{QString::fromStdString(backup.message())});
        } catch (...) {
          done(std::nullopt, failure("Could not open the backup: ", error));
        }
      });
}

DeviceImportPreview makeDeviceImportPreview(const BackupPayload& payload,
                                            const std::vector<ConnectedAccount>& existing,
                                            const AdapterRegistry& registry,
                                            const Json& currentMediaHosts) {
  DeviceImportPreview preview;
  preview.accounts = previewImport(payload, existing, registry);
  preview.mediaHostCount = static_cast<int>(mediaHostsIn(payload.mediaHosts).size());
  if (preview.mediaHostCount > 0) {
    preview.mediaHostChanges = mediaHostChanges(currentMediaHosts, *payload.mediaHosts);
  }
  preview.hasSettings = payload.settings.has_value();
  preview.postCount = static_cast<int>(payload.posts.size());
  preview.skipped = payload.skipped;
  preview.mode = payload.mode;
  if (payload.fromDevice) {
    const BackupDevice& device = *payload.fromDevice;
    if (device.label && !device.label->empty()) {
      preview.fromDevice = device.label;
    } else if (!device.platform.empty()) {
      preview.fromDevice = device.platform;
    }
  }
  preview.exportedAt = payload.exportedAt;
  return preview;
}

void previewDeviceImport(AppServices& services, BackupPayload payload, QObject* context,
                         PreviewReady done) {
  runInBackground(
      context,
      [payload = std::move(payload), settings = services.settings(),
       accounts = services.accountRepository(), secrets = services.secrets(),
       registry = services.registry()] {
        return makeDeviceImportPreview(payload, accounts->all(), *registry,
                                       collectMediaHosts(settings, *secrets));
      },
      [done](DeviceImportPreview preview) { done(std::move(preview), std::nullopt); },
      [done](std::exception_ptr error) {
        done(std::nullopt, failure("Could not read this device's accounts: ", error));
      });
}

DeviceImportChoices DeviceImportChoices::everything(const DeviceImportPreview& preview) {
  DeviceImportChoices choices;
  for (const ImportCandidate& candidate : preview.accounts) {
    const std::string& id = candidate.backupAccount.account.id;
    choices.selectedAccountIds.insert(id);
    choices.accountChoices[id] = candidate.defaultChoice();
  }
  return choices;
}

std::vector<std::string> deviceImportSentences(const DeviceImportResult& result) {
  std::vector<std::string> taken;
  const int accounts = result.report.added + result.report.replaced;
  if (accounts > 0) taken.push_back(countedNoun(accounts, "account", "accounts"));
  if (result.mediaHostsTaken > 0) {
    taken.push_back(countedNoun(result.mediaHostsTaken, "media host", "media hosts"));
  }
  if (result.settingsTaken) taken.emplace_back("settings");
  if (result.report.postsImported > 0) {
    taken.push_back(countedNoun(result.report.postsImported, "post", "posts"));
  }
  std::vector<std::string> sentences;
  sentences.push_back(taken.empty() ? "Nothing new was imported."
                                    : "Imported " + joinedWithAnd(taken) + ".");
  if (result.scheduledAsDrafts > 0) {
    sentences.emplace_back(
        "Posts that were scheduled on the other device are drafts here: schedule them again on "
        "the device that should post them.");
  }
  for (const std::string& warning : result.report.warnings) sentences.push_back(warning);
  if (result.mode == BackupMode::move) {
    sentences.emplace_back(
        "On the other device, open Settings > Data & privacy and choose \"Remove them here\" to "
        "finish the move.");
  }
  return sentences;
}

void importDeviceBackup(AppServices& services, BackupPayload payload, DeviceImportChoices choices,
                        QObject* context, ImportDone done) {
  auto accounts = services.accountRepository();
  auto posts = services.postRepository();
  auto secrets = services.secrets();
  auto shared = std::make_shared<const BackupPayload>(std::move(payload));
  QPointer<AppServices> servicesAlive(&services);
  QPointer<QObject> alive(context);
  runInBackground(
      context,
      [shared, choices = std::move(choices), settings = services.settings(), accounts, posts,
       secrets, registry = services.registry(), mediaFolder = services.storage()->mediaFolder()] {
        return stageImport(*shared, choices, settings, *accounts, *posts, *secrets, *registry,
                           mediaFolder);
      },
      [=](StagedImport staged) {
        auto undoThenFail = [=](std::optional<QString> reason) {
          runInBackground(
              context, [=] { staged.undo.run(*accounts, *posts, *secrets); },
              [=] {
                done(std::nullopt, TransferError{QStringLiteral("Could not import: ") +
                                                 reason.value_or(QString())});
              },
              [=](std::exception_ptr) {
                done(std::nullopt, TransferError{QStringLiteral("Could not import: ") +
                                                 reason.value_or(QString())});
              });
        };
        if (!servicesAlive || servicesAlive->disposed()) {
          undoThenFail(QStringLiteral("the workspace was closed"));
          return;
        }
        const bool settingsChange = staged.result.settingsTaken || !staged.hosts.empty();
        if (!settingsChange) {
          done(staged.result, std::nullopt);
          return;
        }
        servicesAlive->settingsNotifier()->update(
            [shared, staged](const AppSettings& current) {
              return importedSettings(current, *shared, staged);
            },
            [=](const std::optional<QString>& error) {
              // The undo runs even when the screen is gone; only the answer is dropped then.
              if (error) {
                undoThenFail(error);
              } else if (alive) {
                done(staged.result, std::nullopt);
              }
            },
            // The hosts' keys went to the keychain, which the record does not show.
            !staged.hosts.empty());
      },
      [done](std::exception_ptr error) {
        done(std::nullopt, failure("Could not import: ", error));
      });
}

void markAccountsMoved(AppServices& services, QObject* context, MoveDone done) {
  auto accounts = services.accountRepository();
  const Timestamp now = services.clock()();
  QPointer<AppServices> servicesAlive(&services);
  QPointer<QObject> alive(context);
  runInBackground(
      context,
      [accounts] {
        std::vector<std::string> ids;
        for (const ConnectedAccount& account : accounts->all()) ids.push_back(account.id);
        return ids;
      },
      [=](std::vector<std::string> ids) {
        if (!servicesAlive) return;
        // The moved list is stored first: once an account is off, the card that turns it back
        // on must already be there.
        servicesAlive->settingsNotifier()->update(
            [ids, now](const AppSettings& current) {
              return current.copyWith({.movedAccountIds = ids, .movedAt = now});
            },
            [=](const std::optional<QString>& error) {
              if (!alive) return;
              if (error) {
                done(std::nullopt,
                     TransferError{QStringLiteral("Could not switch the accounts off: ") + *error});
                return;
              }
              runInBackground(
                  context,
                  [accounts, ids] {
                    int switchedOff = 0;
                    for (const std::string& id : ids) {
                      auto account = accounts->get(id);
                      if (!account || !account->enabled) continue;
                      accounts->upsert(account->copyWith({.enabled = false}));
                      ++switchedOff;
                    }
                    return switchedOff;
                  },
                  [done](int count) { done(count, std::nullopt); },
                  [done](std::exception_ptr failed) {
                    done(std::nullopt, failure("Could not switch the accounts off: ", failed));
                  });
            });
      },
      [done](std::exception_ptr error) {
        done(std::nullopt, failure("Could not switch the accounts off: ", error));
      });
}

void finishMove(AppServices& services, MoveFinish how, QObject* context, MoveDone done) {
  auto accounts = services.accountRepository();
  auto secrets = services.secrets();
  QPointer<AppServices> servicesAlive(&services);
  QPointer<QObject> alive(context);
  const char* prefix = how == MoveFinish::removeHere ? "Could not remove the moved accounts: "
                                                     : "Could not switch the accounts on: ";
  runInBackground(
      context,
      [accounts, secrets, how, ids = services.settings().movedAccountIds] {
        int handled = 0;
        for (const std::string& id : ids) {
          auto account = accounts->get(id);
          if (!account) continue;
          if (how == MoveFinish::removeHere) {
            secrets->delete_(id);
            accounts->delete_(id);
          } else {
            accounts->upsert(account->copyWith({.enabled = true}));
          }
          ++handled;
        }
        return handled;
      },
      [=](int handled) {
        if (!servicesAlive) return;
        servicesAlive->settingsNotifier()->update(
            [](const AppSettings& current) { return current.copyWith({.clearMoved = true}); },
            [=](const std::optional<QString>& error) {
              if (!alive) return;
              if (error) {
                done(std::nullopt, TransferError{QString::fromUtf8(prefix) + *error});
              } else {
                done(handled, std::nullopt);
              }
            });
      },
      [done, prefix](std::exception_ptr error) { done(std::nullopt, failure(prefix, error)); });
}

}  // namespace tolvara
