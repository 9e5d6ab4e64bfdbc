// The LBRY daemon (lbrynet) as the LBRY desktop app runs it, for tests on 127.0.0.1: JSON-RPC
// over plain HTTP with "status", "channel_list" and a blocking "publish" that checks the file,
// the name, the deposit against the wallet and the channel as the real daemon does, and answers
// errors in its JSON-RPC form. It records every call.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeLbryChannel {
  std::string name;  // "@kites"
  std::string claimId;
};

struct FakeLbryCall {
  std::string method;
  Json params;
  std::string contentType;
};

struct FakeLbryClaim {
  std::string claimId;
  std::string name;
  Json params;
};

struct FakeLbryConfig {
  std::vector<FakeLbryChannel> channels;
  double balance = 1.0;             // LBC the wallet can spend
  std::optional<int> httpStatus;    // every request answers this status with an HTML page
  std::optional<Json> error;        // every request answers {"error": error}
  std::optional<Json> resultError;  // every request answers {"result": {"error": resultError}}
  bool withoutOutputs = false;      // a publish answers a result without "outputs"
  // The next N publishes make their claim, then hold the answer until the client gave up.
  int holdPublishAnswers = 0;
};

class FakeLbryDaemon {
 public:
  FakeLbryDaemon();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeLbryDaemon();
  FakeLbryDaemon(const FakeLbryDaemon&) = delete;
  FakeLbryDaemon& operator=(const FakeLbryDaemon&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base() const;
  template <typename Change>
  void configure(Change&& change) {
    std::lock_guard lock(mutex_);
    change(config_);
  }
  std::vector<FakeLbryCall> calls() const;
  std::vector<FakeLbryCall> callsOf(const std::string& method) const;
  std::vector<FakeLbryClaim> claims() const;

 private:
  Json answer(const FakeLbryCall& call, bool& hold);

  mutable std::mutex mutex_;
  FakeLbryConfig config_;
  std::vector<FakeLbryCall> calls_;
  std::vector<FakeLbryClaim> claims_;
  int counter_ = 0;
  LocalHttpServer server_;  // last: stopped before the state its handlers use goes away
};

}  // namespace tolvara::testing
