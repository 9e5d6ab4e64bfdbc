// The Telegram Bot API on 127.0.0.1: "/bot<token>/<method>" with its answer envelope, the
// sign-in look-ups, text and media messages (HTML parse mode checked and measured as Telegram
// does), albums with attach:// parts, reply chains, pins, flood limits and group migrations.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chat_fixture.h"

namespace tolvara::testing {

struct TelegramAnswer {
  int status = 429;
  Json body = Json::object();
};

struct TelegramMessage {
  std::string method;
  std::string id;
  Json params;  // every text parameter (JSON body, or multipart fields parsed where JSON)
  std::vector<SeenRequest::File> files;
};

class FakeTelegram {
 public:
  static constexpr const char* kToken = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw4";
  static constexpr const char* kChannel = "-1001234567890";

  FakeTelegram();
  std::string host() const { return server_.url(""); }

  // Chats by id; "@name" finds a chat by its username.
  std::map<std::string, Json> chats;
  std::map<std::string, Json> members;  // chat id -> the bot's membership
  int passSends = 0;
  std::deque<TelegramAnswer> sendAnswers;  // the next sends answer these, posting nothing
  int loseSends = 0;
  int idlessSends = 0;  // the next sends post, and their answers carry no message id
  std::optional<std::string> pinRefusal;  // the description of a refused pin
  bool stallPin = false;                  // pins are never answered

  std::vector<TelegramMessage> messages() const;
  std::vector<std::string> pinned() const;
  RequestLog log;

 private:
  void handle(const httplib::Request& request, httplib::Response& response);
  std::optional<Json> findChat(const std::string& reference) const;

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::vector<TelegramMessage> messages_;
  std::vector<std::string> pinned_;
  int nextId_ = 100;
};

// The text a Telegram client shows for an HTML message, or nothing when Telegram would refuse
// to parse it.
std::optional<std::string> telegramVisibleText(const std::string& html);

}  // namespace tolvara::testing
