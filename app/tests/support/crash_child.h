// The two halves of a crash test in one test binary: the parent starts one test of this same
// binary as a child process over a data folder and kills it (SIGKILL, so none of the child's own
// clean-up runs) at the moment it chooses; the child finds the folder in its environment. Each
// start of the application in between is the real workspace opened over that folder.
#pragma once

#include <QProcess>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "state/app_services.h"

namespace tolvara {
class NotificationService;
}  // namespace tolvara

namespace tolvara::testing_support {

// Declared after a notification service and before the services: work still on the pool
// finishes before the notification service goes.
struct PoolDrain {
  PoolDrain() = default;
  PoolDrain(const PoolDrain&) = delete;
  PoolDrain& operator=(const PoolDrain&) = delete;
  ~PoolDrain();
};

// A workspace's options for a crash test: an in-memory keychain, and `notifications`.
[[nodiscard]] AppServicesOptions crashTestOptions(NotificationService& notifications);

// The real workspace over `root`, as a start of the application opens it; null (and a test
// failure) when it does not open.
[[nodiscard]] std::unique_ptr<AppServices> openWorkspaceAt(const std::filesystem::path& root,
                                                           AppServicesOptions options,
                                                           QObject& guard);

// The data folder this process was started with as a crash test's child; nothing otherwise.
[[nodiscard]] std::optional<std::filesystem::path> crashChildFolder();

// The child's last step: waits for the parent's kill, and fails when it never comes.
void awaitCrashKill();

class CrashChild {
 public:
  // Starts `test` ("Suite.Name") of this binary over `folder`, offscreen.
  CrashChild(const std::string& test, const std::filesystem::path& folder);
  ~CrashChild();
  CrashChild(const CrashChild&) = delete;
  CrashChild& operator=(const CrashChild&) = delete;

  [[nodiscard]] bool started();
  // Kills the child without warning; answers whether it ended by that kill (and not before).
  [[nodiscard]] bool kill();

 private:
  QProcess process_;
};

}  // namespace tolvara::testing_support
