// The simulation's cloud that delivers late: each device's view, uploads, downloads, lost
// writes and rollbacks.
#include <algorithm>
#include <utility>

#include "sync/sync_simulation.h"

namespace tolvara::sync_sim {

class SimCloud::View : public SyncBackend {
 public:
  View(SimCloud& cloud, std::string device) : cloud_(cloud), device_(std::move(device)) {}

  bool atomicWrites() const override { return cloud_.clash_ == Clash::conflictCopy; }
  void check() override {}
  std::optional<SyncBlob> read() override {
    if (device_.empty()) {
      if (!cloud_.file_) return std::nullopt;
      return SyncBlob{*cloud_.file_, "c" + std::to_string(cloud_.version_)};
    }
    const Copy& copy = cloud_.local(device_);
    if (!copy.bytes) return std::nullopt;
    return SyncBlob{*copy.bytes, versionOf(copy)};
  }
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expected) override {
    Copy& copy = cloud_.local(device_);
    const std::optional<std::string> now =
        copy.bytes ? std::optional<std::string>(versionOf(copy)) : std::nullopt;
    if (now != expected) throw SyncConflict();
    copy.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    copy.localVersion = ++cloud_.nextLocal_;
    copy.dirty = true;
    return versionOf(copy);
  }
  std::vector<SyncSideCopy> conflictCopies() override { return cloud_.copies_; }
  void removeConflictCopy(const SyncSideCopy& copy) override {
    std::erase_if(cloud_.copies_, [&](const SyncSideCopy& each) { return each.name == copy.name; });
  }

 private:
  static std::string versionOf(const Copy& copy) { return "l" + std::to_string(copy.localVersion); }

  SimCloud& cloud_;
  std::string device_;
};

std::unique_ptr<SyncBackend> SimCloud::viewFor(const std::string& device) {
  if (!device.empty()) local(device);
  return std::make_unique<View>(*this, device);
}

std::optional<SimCloud::Moved> SimCloud::upload(const std::string& device) {
  Copy& copy = local(device);
  if (!copy.dirty) return std::nullopt;
  copy.dirty = false;
  if (copy.cloudVersion != version_ && clash_ == Clash::conflictCopy) {
    copies_.push_back(SyncSideCopy{
        "TOLVARA (" + device + " conflict " + std::to_string(++copyCount_) + ").tolvarasync",
        *copy.bytes});
    copy.bytes = file_;
    copy.cloudVersion = version_;
    copy.localVersion = ++nextLocal_;
    return Moved{device + "'s upload meets a newer file and goes beside it as a copy", false, true};
  }
  const bool lost = copy.cloudVersion != version_;
  file_ = copy.bytes;
  history_.push_back(*file_);
  copy.cloudVersion = ++version_;
  return Moved{device + "'s upload lands" + (lost ? ", replacing a write it never saw" : ""), lost};
}

std::optional<SimCloud::Moved> SimCloud::download(const std::string& device) {
  Copy& copy = local(device);
  if (copy.dirty || copy.cloudVersion == version_) return std::nullopt;
  copy.bytes = file_;
  copy.cloudVersion = version_;
  copy.localVersion = ++nextLocal_;
  return Moved{device + " downloads the file", false};
}

std::optional<SimCloud::Moved> SimCloud::deliverOne(std::mt19937_64& random) {
  std::vector<std::pair<std::string, bool>> pending;  // device, upload
  for (const auto& [device, copy] : locals_) {
    if (copy.dirty) pending.emplace_back(device, true);
    if (!copy.dirty && copy.cloudVersion != version_) pending.emplace_back(device, false);
  }
  if (pending.empty()) return std::nullopt;
  const auto& [device, up] =
      pending[std::uniform_int_distribution<size_t>(0, pending.size() - 1)(random)];
  return up ? upload(device) : download(device);
}

bool SimCloud::deliverAll(SimFigures& figures) {
  bool lost = false;
  for (int round = 0; round < 2; ++round) {
    for (const auto& [device, copy] : locals_) {
      if (auto moved = upload(device)) {
        ++figures.deliveries;
        if (moved->copied) ++figures.conflictCopies;
        if (moved->lostWrite) {
          ++figures.lostWrites;
          lost = true;
        }
      }
    }
    for (const auto& [device, copy] : locals_) {
      if (download(device)) ++figures.deliveries;
    }
  }
  return lost;
}

bool SimCloud::idle() const {
  return copies_.empty() && std::none_of(locals_.begin(), locals_.end(),
                                         [](const auto& each) { return each.second.dirty; });
}

std::vector<std::vector<std::uint8_t>> SimCloud::localFiles() const {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& [device, copy] : locals_) {
    if (copy.bytes) out.push_back(*copy.bytes);
  }
  return out;
}

bool SimCloud::rollBack(std::mt19937_64& random) {
  if (history_.size() < 2) return false;
  const size_t back = std::uniform_int_distribution<size_t>(0, history_.size() - 2)(random);
  file_ = history_[back];
  history_.push_back(*file_);
  ++version_;
  return true;
}

}  // namespace tolvara::sync_sim
