#include "sync/sync_file_steps.h"

#include <algorithm>
#include <utility>

#include "sync/sync_file.h"

namespace tolvara {

BackendSyncFileSteps::BackendSyncFileSteps(SyncBackend& backend, BackupCipher& cipher,
                                           std::string deviceId, SyncDeviceInfo device, Clock clock)
    : backend_(backend),
      cipher_(cipher),
      deviceId_(std::move(deviceId)),
      device_(std::move(device)),
      clock_(std::move(clock)) {}

SyncDocument BackendSyncFileSteps::pull() {
  auto blob = backend_.read();
  pulled_ = true;
  if (!blob) {
    version_.reset();
    cached_ = SyncDocument{};
    return *cached_;
  }
  SyncDocument document = openSyncFile(cipher_, blob->bytes);
  version_ = blob->version;
  cached_ = document;
  return document;
}

SyncDocument BackendSyncFileSteps::pass() {
  SyncDocument document = pull();
  document.devices[deviceId_] = device_.seen(clock_());
  write(document);
  return document;
}

void BackendSyncFileSteps::write(const SyncDocument& document) {
  const Timestamp now = clock_();
  auto bytes = sealSyncFile(cipher_, document, deviceId_, now);
  // Nothing pulled yet: the file must not exist.
  version_ = backend_.write(bytes, pulled_ ? version_ : std::nullopt);
  pulled_ = true;
  cached_ = document;
}

std::optional<SyncFileSteps::RememberedClaim> BackendSyncFileSteps::rememberedClaim(
    const std::string& postId) const {
  if (!cached_) return std::nullopt;
  auto claim = cached_->claims.find(postId);
  if (claim == cached_->claims.end()) return std::nullopt;
  RememberedClaim remembered{claim->second, std::nullopt, false};
  auto device = cached_->devices.find(claim->second.by);
  if (device != cached_->devices.end()) remembered.deviceSeen = device->second.seenAt;
  remembered.otherDevices = std::any_of(cached_->devices.begin(), cached_->devices.end(),
                                        [&](const auto& each) { return each.first != deviceId_; });
  return remembered;
}

}  // namespace tolvara
