#include "state/sync_join_preview.h"

#include <stdexcept>

#include "media_hosts/media_host_registry.h"
#include "state/device_transfer.h"
#include "state/media_host_config.h"
#include "sync/sync_engine.h"
#include "sync/sync_providers.h"
#include "sync/sync_state_store.h"
#include "util/joined.h"

namespace tolvara {

namespace {

constexpr const char* kMediaHostsKey = "mediaHosts:all";

std::string counted(int n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The registry's name without a remark in parentheses; an unknown id as itself.
std::string hostName(const std::string& id) {
  const MediaHostDescriptor* descriptor = mediaHostRegistry().descriptor(id);
  const std::string name = descriptor ? descriptor->name : id;
  return name.substr(0, name.find(" ("));
}

std::string replacementText(const std::string& id, const std::optional<std::string>& by,
                            const std::string& owner) {
  if (!by) return "removed";
  if (*by == id) {
    return "replaced by " + owner + " own " + hostName(*by) +
           " (other settings and keys) and removed";
  }
  return "replaced by " + owner + " " + hostName(*by) + " and removed";
}

MediaHostChanges changesBetween(const std::optional<Json>& current, const Json& incoming) {
  return mediaHostChanges(current.value_or(Json(nullptr)), incoming);
}

void addHostSentences(std::vector<std::string>& out, const MediaHostChanges& changes,
                      const std::string& whose, const std::string& owner) {
  for (const auto& move : changes.moved) {
    out.push_back(whose + " " + mediaHostSlotName(move.host.slot) + " media host (" +
                  hostName(move.host.id) + ") moves to the " + mediaHostSlotName(move.to) +
                  " slot.");
  }
  for (const auto& replaced : changes.replaced) {
    out.push_back(whose + " " + mediaHostSlotName(replaced.host.slot) + " media host (" +
                  hostName(replaced.host.id) + ") is " +
                  replacementText(replaced.host.id, replaced.byId, owner) +
                  ": both slots are taken.");
  }
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string withoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

SyncJoinSummary describeJoinPreview(const SyncPreview& preview, bool chosen) {
  const auto& others = preview.devices;
  std::string devicesSuffix;
  if (others.size() == 1) {
    devicesSuffix = " from " + others.front();
  } else if (others.size() > 1) {
    devicesSuffix = " from " + others.front() + " and " +
                    counted(static_cast<int>(others.size() - 1), "other device");
  }

  MediaHostChanges here;
  if (auto received = preview.received.find(kMediaHostsKey); received != preview.received.end()) {
    auto current = preview.replaced.find(kMediaHostsKey);
    here = changesBetween(current == preview.replaced.end() ? std::nullopt : current->second,
                          received->second);
  }
  MediaHostChanges there;
  if (preview.sentKeys.contains(kMediaHostsKey)) {
    auto sent = preview.sent.find(kMediaHostsKey);
    auto current = preview.overwritten.find(kMediaHostsKey);
    there = changesBetween(current == preview.overwritten.end() ? std::nullopt : current->second,
                           sent == preview.sent.end() ? Json(nullptr) : sent->second);
  }

  auto whatMoves = [](int accounts, std::size_t hosts, int settings, int posts) {
    std::vector<std::string> parts;
    if (accounts > 0) parts.push_back(counted(accounts, "account"));
    if (hosts > 0) parts.push_back(counted(static_cast<int>(hosts), "media host"));
    if (settings > 0) parts.push_back(counted(settings, "setting"));
    if (posts > 0) parts.push_back(counted(posts, "post"));
    return joinedWithAnd(parts);
  };
  const std::string received = whatMoves(preview.receivedOf("account"), here.added.size(),
                                         preview.receivedOf("setting"), preview.receivedOf("post"));
  const std::string sent = whatMoves(preview.sentOf("account"), there.added.size(),
                                     preview.sentOf("setting"), preview.sentOf("post"));

  std::vector<std::string> hostSentences;
  addHostSentences(hostSentences, here, "This device's", "the sync file's");
  addHostSentences(hostSentences, there, "Your other devices'", "this device's");

  const bool thisWins = preview.seed == SyncSeed::thisDevice;
  const int h = preview.here.accounts;
  const int f = preview.file.accounts;
  std::string reason;
  if (chosen) {
    reason = "as you chose";
  } else if (h != f && thisWins) {
    reason = "it has more accounts: " + std::to_string(h) + " against " + std::to_string(f) +
             " in the sync file";
  } else if (h != f) {
    reason = "it has more accounts: " + std::to_string(f) + " against " + std::to_string(h) +
             " on this device";
  } else if (preview.here.oldest == preview.file.oldest) {
    reason = "both have " + counted(h, "account") + ", so the sync file stays as it is";
  } else {
    reason = "both have " + counted(h, "account") + ", and its oldest connection is older";
  }

  SyncJoinSummary summary;
  if (thisWins) {
    summary.headline = "This device's setup will be used (" + reason + ").";
  } else if (received.empty()) {
    summary.headline = "This device already has everything the sync file has.";
  } else {
    summary.headline = "This device gets " + received + devicesSuffix + ".";
  }

  auto& details = summary.details;
  if (!thisWins) {
    details.push_back("Where the two differ, the sync file's setup wins (" + reason + ").");
  }
  if (thisWins && !received.empty()) {
    details.push_back("This device also gets " + received + devicesSuffix + ".");
  }
  if (!sent.empty()) details.push_back("The sync file gets " + sent + " from this device.");
  const int twice = static_cast<int>(preview.localMerges.size());
  const int merged = static_cast<int>(preview.merges.size()) - twice;
  if (merged > 0) {
    details.push_back(counted(merged, "account") + " connected on both " +
                      (merged == 1 ? "becomes" : "become") + " one, with the newer sign-in.");
  }
  if (twice > 0) {
    details.push_back("The sync file holds " + counted(twice, "account") +
                      " twice (two devices connected " + (twice == 1 ? "it" : "them") +
                      " at the same moment): " + (twice == 1 ? "it becomes" : "each becomes") +
                      " one, with the newer sign-in.");
  }
  details.insert(details.end(), hostSentences.begin(), hostSentences.end());
  const bool anyReplaced = !here.replaced.empty() || !there.replaced.empty();
  details.push_back(anyReplaced
                        ? "Apart from that, nothing is deleted: what only one side has is kept."
                        : "Nothing is deleted: what only one side has is kept.");

  summary.switchLabel =
      thisWins ? "Use the sync file's setup instead" : "Use this device's setup instead";
  return summary;
}

std::string syncStorageIdentity(const std::optional<std::string>& providerId,
                                const std::map<std::string, std::string>& config, bool pickedFile) {
  if (!providerId) return {};
  const SyncProvider* provider = syncProviderById(*providerId);
  if (!provider) return {};
  auto v = [&](const std::string& key) {
    auto found = config.find(key);
    return found == config.end() ? std::string() : trimmed(found->second);
  };
  std::vector<std::string> parts{provider->name};
  switch (provider->kind) {
    case SyncBackendKind::folder:
      if (pickedFile) {
        parts.push_back(v("bookmark"));
        parts.push_back(v("target"));
      } else {
        parts.push_back(v("folder"));
      }
      break;
    case SyncBackendKind::googleDrive:
      parts.push_back(v("clientId"));
      break;
    case SyncBackendKind::webdav:
      parts.push_back(withoutTrailingSlashes(v("url")));
      parts.push_back(v("username"));
      break;
    case SyncBackendKind::s3: {
      parts.push_back(withoutTrailingSlashes(v("endpoint")));
      parts.push_back(v("bucket"));
      std::string folder = withoutTrailingSlashes(v("folder"));
      folder.erase(0, folder.find_first_not_of('/') == std::string::npos
                          ? folder.size()
                          : folder.find_first_not_of('/'));
      parts.push_back(folder);
      break;
    }
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '\n';
    text += parts[i];
  }
  return text;
}

SyncJoinPlanner::SyncJoinPlanner(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SyncJoinPlanner::~SyncJoinPlanner() {
  dispose();
}

SyncEngine& SyncJoinPlanner::engine() {
  if (!parts_ || !parts_->engine) throw std::logic_error("The join planner was disposed.");
  return *parts_->engine;
}

MemorySyncStateStore& SyncJoinPlanner::stateStore() {
  if (!parts_ || !parts_->state) throw std::logic_error("The join planner was disposed.");
  return *parts_->state;
}

SyncPreview SyncJoinPlanner::preview() {
  return engine().preview();
}

void SyncJoinPlanner::dispose() {
  if (!parts_ || !parts_->engine) return;
  parts_->engine->dispose();
}

}  // namespace tolvara
