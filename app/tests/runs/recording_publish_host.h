// A publish host that notes every call and can refuse or fail a begin.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui_bridge.h"
#include "util/json.h"

namespace tolvara::runs_testing {

class HostRefused : public std::runtime_error {
 public:
  HostRefused() : std::runtime_error("the host refused") {}
};

class RecordingPublishHost : public PublishHost {
 public:
  struct Begin {
    std::string postId;
    std::string title;
    std::vector<PublishHostNetwork> networks;
  };
  bool begin(const std::string& runId, const std::string& title,
             const std::vector<PublishHostNetwork>& networks) override {
    if (throwOnBegin) throw HostRefused();
    begins.push_back({runId, title, networks});
    return accept;
  }
  void update(const std::string& snapshotJson) override {
    updates.push_back(Json::parse(snapshotJson));
  }
  void end(const std::string& postId, const std::string& summary) override {
    ends.emplace_back(postId, summary);
  }
  std::optional<std::string> readLastExitReason() override { return std::nullopt; }

  // The snapshots sent for one post, in order.
  std::vector<Json> updatesOf(const std::string& postId) const {
    std::vector<Json> out;
    for (const auto& u : updates) {
      if (u.value("postId", Json()).is_string() && u["postId"] == postId) out.push_back(u);
    }
    return out;
  }

  bool accept = true;
  bool throwOnBegin = false;
  std::vector<Begin> begins;
  std::vector<Json> updates;
  std::vector<std::pair<std::string, std::string>> ends;
};

}  // namespace tolvara::runs_testing
