#include "support/fake_lbry_daemon.h"

#include <httplib.h>

#include <filesystem>
#include <regex>

namespace tolvara::testing {
namespace {

// lbrynet's JSON-RPC error form.
Json rpcError(const std::string& message, int code = -32500) {
  return Json{{"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}, {"id", 0}};
}

Json rpcResult(const Json& result) {
  return Json{{"jsonrpc", "2.0"}, {"result", result}, {"id", 0}};
}

// A deposit as lbrynet takes it: a decimal text with at most 8 fraction digits.
std::optional<double> amountOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  static const std::regex amount("^\\d+(\\.\\d{1,8})?$");
  const std::string text = value.get<std::string>();
  if (!std::regex_match(text, amount)) return std::nullopt;
  return std::stod(text);
}

// Claim names may not hold blanks or the characters LBRY URLs reserve.
bool isValidName(const std::string& name) {
  if (name.empty() || name.front() == '@') return false;
  return name.find_first_of(" \t\n=&#:$%?;/\\\"<>{}|^~[]`*@") == std::string::npos;
}

std::string hexId(int n) {
  char buffer[41];
  std::snprintf(buffer, sizeof buffer, "%040x", 0xC1A1u + static_cast<unsigned>(n));
  return buffer;
}

}  // namespace

FakeLbryDaemon::FakeLbryDaemon() {
  server_.server().Post("/", [this](const httplib::Request& req, httplib::Response& res) {
    FakeLbryCall call{.method = "",
                      .params = Json::object(),
                      .contentType = req.get_header_value("Content-Type")};
    const Json body = Json::parse(req.body, nullptr, false);
    if (body.is_object()) {
      call.method = body.value("method", "");
      call.params = body.value("params", Json::object());
    }
    bool hold = false;
    Json reply;
    int status = 200;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      if (config_.httpStatus) {
        status = *config_.httpStatus;
      } else if (!body.is_object()) {
        reply = rpcError("Invalid JSON", -32700);
      } else if (config_.error) {
        reply = Json{{"jsonrpc", "2.0"}, {"error", *config_.error}, {"id", 0}};
      } else if (config_.resultError) {
        reply = rpcResult(Json{{"error", *config_.resultError}});
      } else {
        reply = answer(call, hold);
      }
    }
    if (status != 200) {
      res.status = status;
      res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
      return;
    }
    res.status = 200;
    res.set_content(reply.dump(), "application/json");
    if (hold) server_.stopping().waitOpen(std::chrono::seconds(10));
  });
  server_.start();
}

FakeLbryDaemon::~FakeLbryDaemon() {
  server_.stop();
}

Json FakeLbryDaemon::answer(const FakeLbryCall& call, bool& hold) {
  if (call.method == "status") {
    return rpcResult(Json{{"is_running", true}, {"wallet", {{"blocks", 1500000}}}});
  }
  if (call.method == "channel_list") {
    Json items = Json::array();
    for (const auto& channel : config_.channels) {
      items.push_back({{"name", channel.name},
                       {"claim_id", channel.claimId},
                       {"type", "claim"},
                       {"value_type", "channel"}});
    }
    return rpcResult(Json{{"items", items},
                          {"page", 1},
                          {"page_size", call.params.value("page_size", 20)},
                          {"total_items", items.size()},
                          {"total_pages", 1}});
  }
  if (call.method != "publish") {
    return rpcError("Invalid method requested: " + call.method + ".", -32601);
  }
  const Json& p = call.params;
  const std::string name = p.value("name", "");
  if (!isValidName(name)) return rpcError("'" + name + "' is not a valid name.");
  const auto bid = amountOf(p.value("bid", Json()));
  if (!bid || *bid <= 0) return rpcError("Bid must be a positive amount, such as \"0.001\".");
  const std::string path = p.value("file_path", "");
  if (path.empty() || !std::filesystem::is_regular_file(path)) {
    return rpcError("File does not exist: " + path);
  }
  if (p.contains("channel_id")) {
    const std::string channelId = p.value("channel_id", "");
    const bool known = std::any_of(config_.channels.begin(), config_.channels.end(),
                                   [&](const auto& c) { return c.claimId == channelId; });
    if (!known) return rpcError("Couldn't find channel with channel_id '" + channelId + "'.");
  }
  if (*bid + 0.0001 > config_.balance) {
    return rpcError("Not enough funds to cover this transaction.");
  }
  config_.balance -= *bid + 0.0001;
  FakeLbryClaim claim{.claimId = hexId(++counter_), .name = name, .params = p};
  claims_.push_back(claim);
  if (config_.holdPublishAnswers > 0) {
    --config_.holdPublishAnswers;
    hold = true;
  }
  if (config_.withoutOutputs) return rpcResult(Json{{"txid", hexId(counter_ + 1000)}});
  return rpcResult(Json{{"height", -2},
                        {"txid", hexId(counter_ + 1000)},
                        {"outputs",
                         {{{"claim_id", claim.claimId},
                           {"name", name},
                           {"amount", p.value("bid", "")},
                           {"type", "claim"},
                           {"permanent_url", "lbry://" + name + "#" + claim.claimId}}}}});
}

std::string FakeLbryDaemon::base() const {
  const std::string url = server_.url("/");
  return url.substr(0, url.size() - 1);
}

std::vector<FakeLbryCall> FakeLbryDaemon::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<FakeLbryCall> FakeLbryDaemon::callsOf(const std::string& method) const {
  std::lock_guard lock(mutex_);
  std::vector<FakeLbryCall> out;
  for (const auto& call : calls_) {
    if (call.method == method) out.push_back(call);
  }
  return out;
}

std::vector<FakeLbryClaim> FakeLbryDaemon::claims() const {
  std::lock_guard lock(mutex_);
  return claims_;
}

}  // namespace tolvara::testing
