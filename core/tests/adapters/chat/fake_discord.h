// A Discord webhook endpoint on 127.0.0.1: the webhook document, executes with wait=true (JSON
// or multipart with payload_json and files[n]), forum threads, and Discord's refusals (unknown
// webhook, empty or too long messages, attachment mismatches, rate limits, 413).
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chat_fixture.h"

namespace tolvara::testing {

struct DiscordAnswer {
  int status = 429;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

struct DiscordMessageSeen {
  std::string id;
  std::string channelId;
  Json payload;
  std::vector<SeenRequest::File> files;
};

class FakeDiscord {
 public:
  static constexpr const char* kId = "112233445566778899";
  static constexpr const char* kToken = "tok_abcdefghijklmnopqrstuvwxyz0123456789-XYZ";

  FakeDiscord();
  // "http://127.0.0.1:<port>"
  std::string host() const { return server_.url(""); }
  // A webhook address as the user copies it from Discord.
  static std::string pasted(const std::string& suffix = "");

  bool forum = false;  // the webhook posts into a forum channel
  int type = 1;        // 1: incoming webhook
  bool withGuild = true;
  int passFirst = 0;                  // executes that go through before `answers` apply
  std::deque<DiscordAnswer> answers;  // the next executes answer these, posting nothing
  int loseAnswers = 0;                // the next executes post, but their answers never arrive
  int idlessAnswers = 0;  // the next executes post, and their answers carry no message id

  std::vector<DiscordMessageSeen> messages() const;
  RequestLog log;

 private:
  void execute(const httplib::Request& request, httplib::Response& response);

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::vector<DiscordMessageSeen> messages_;
  long long nextId_ = 1300000000000000000LL;
};

}  // namespace tolvara::testing
