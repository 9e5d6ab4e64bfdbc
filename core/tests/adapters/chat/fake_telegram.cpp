#include "fake_telegram.h"

#include <set>

#include "util/utf8.h"

namespace tolvara::testing {
namespace {

void telegramOk(httplib::Response& response, const Json& result) {
  answerJson(response, 200, {{"ok", true}, {"result", result}});
}

void telegramRefusal(httplib::Response& response, int code, const std::string& description,
                     const Json& parameters = Json()) {
  Json body{{"ok", false}, {"error_code", code}, {"description", description}};
  if (!parameters.is_null()) body["parameters"] = parameters;
  answerJson(response, code, body);
}

}  // namespace

std::optional<std::string> telegramVisibleText(const std::string& html) {
  static const std::set<std::string> tags{"b",    "strong", "i",          "em",        "u",
                                          "ins",  "s",      "strike",     "del",       "a",
                                          "code", "pre",    "blockquote", "tg-spoiler"};
  std::string out;
  std::vector<std::string> open;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const auto end = html.find('>', i);
      if (end == std::string::npos) return std::nullopt;
      std::string tag = html.substr(i + 1, end - i - 1);
      const bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.erase(0, 1);
      const std::string name = tag.substr(0, tag.find(' '));
      if (!tags.contains(name)) return std::nullopt;
      if (closing) {
        if (open.empty() || open.back() != name) return std::nullopt;
        open.pop_back();
      } else {
        open.push_back(name);
      }
      i = end + 1;
    } else if (html[i] == '&') {
      const auto end = html.find(';', i);
      if (end == std::string::npos) return std::nullopt;
      const std::string entity = html.substr(i, end - i + 1);
      if (entity == "&lt;")
        out += "<";
      else if (entity == "&gt;")
        out += ">";
      else if (entity == "&amp;")
        out += "&";
      else if (entity == "&quot;")
        out += "\"";
      else if (entity.starts_with("&#"))
        out += "?";
      else
        return std::nullopt;
      i = end + 1;
    } else {
      out += html[i++];
    }
  }
  if (!open.empty()) return std::nullopt;
  return out;
}

FakeTelegram::FakeTelegram() {
  chats[kChannel] = {{"id", -1001234567890LL},
                     {"type", "channel"},
                     {"title", "My Channel"},
                     {"username", "mychannel"}};
  chats["-4567"] = {{"id", -4567}, {"type", "group"}, {"title", "Small group"}};
  chats["-1009876"] = {{"id", -1009876}, {"type", "supergroup"}, {"title", "Big group"}};
  chats["42"] = {{"id", 42}, {"type", "private"}, {"first_name", "Ann"}};
  for (const auto& [id, chat] : chats) {
    members[id] = {{"status", "administrator"}, {"can_post_messages", true}};
  }
  auto& s = server_.server();
  s.Get(R"(/bot([^/]+)/([A-Za-z]+))",
        [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  s.Post(R"(/bot([^/]+)/([A-Za-z]+))",
         [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  server_.start();
}

std::vector<TelegramMessage> FakeTelegram::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> FakeTelegram::pinned() const {
  std::lock_guard lock(mutex_);
  return pinned_;
}

std::optional<Json> FakeTelegram::findChat(const std::string& reference) const {
  for (const auto& [id, chat] : chats) {
    if (id == reference || ("@" + chat.value("username", "")) == reference) return chat;
  }
  return std::nullopt;
}

void FakeTelegram::handle(const httplib::Request& req, httplib::Response& res) {
  const SeenRequest seen = log.add(req);
  const std::string token = req.matches[1];
  const std::string method = req.matches[2];
  if (token != kToken) return telegramRefusal(res, 401, "Unauthorized");

  // Parameters as Telegram reads them: query, JSON body or multipart fields.
  Json params = Json::object();
  for (const auto& [name, value] : seen.query) params[name] = value;
  if (seen.header("content-type").value_or("").starts_with("application/json")) {
    params = seen.json();
  }
  for (const auto& [name, value] : seen.fields) {
    const Json parsed = Json::parse(value, nullptr, false);
    params[name] = (name == "media" && !parsed.is_discarded()) ? parsed : Json(value);
  }
  const auto text = [&](const char* name) {
    if (!params.contains(name)) return std::string();
    const Json& value = params[name];
    return value.is_string() ? value.get<std::string>() : value.dump();
  };

  if (method == "getMe") {
    return telegramOk(res, {{"id", 123456789},
                            {"is_bot", true},
                            {"first_name", "Tolvara test"},
                            {"username", "tolvara_test_bot"}});
  }
  std::lock_guard lock(mutex_);
  const auto chat = findChat(text("chat_id"));
  if (!chat) return telegramRefusal(res, 400, "Bad Request: chat not found");
  const std::string chatId = chat->at("id").dump();
  if (method == "getChat") return telegramOk(res, *chat);
  if (method == "getChatMember") {
    if (text("user_id") != "123456789")
      return telegramRefusal(res, 400, "Bad Request: user not found");
    Json member = members[chatId];
    member["user"] = {{"id", 123456789}, {"is_bot", true}};
    return telegramOk(res, member);
  }
  if (method == "pinChatMessage") {
    if (pinRefusal) return telegramRefusal(res, 400, *pinRefusal);
    if (stallPin) {
      mutex_.unlock();
      server_.stopping().waitOpen(std::chrono::seconds(5));
      mutex_.lock();
      return;
    }
    pinned_.push_back(text("message_id"));
    return telegramOk(res, true);
  }

  if (!method.starts_with("send")) return telegramRefusal(res, 404, "Not Found");
  // A message: checked as Telegram checks it before anything is posted.
  const bool html = text("parse_mode") == "HTML";
  const auto visible = [&](const std::string& value) -> std::optional<std::string> {
    return html ? telegramVisibleText(value) : std::optional(value);
  };
  if (method == "sendMessage") {
    const auto shown = visible(text("text"));
    if (!shown) return telegramRefusal(res, 400, "Bad Request: can't parse entities");
    if (shown->empty()) return telegramRefusal(res, 400, "Bad Request: message text is empty");
    if (utf16Length(*shown) > 4096)
      return telegramRefusal(res, 400, "Bad Request: message is too long");
  } else {
    const auto shown = visible(text("caption"));
    if (!shown) return telegramRefusal(res, 400, "Bad Request: can't parse entities");
    if (utf16Length(*shown) > 1024) {
      return telegramRefusal(res, 400, "Bad Request: message caption is too long");
    }
  }
  if (method == "sendMediaGroup") {
    const Json& media = params["media"];
    if (!media.is_array() || media.size() < 2 || media.size() > 10) {
      return telegramRefusal(res, 400, "Bad Request: wrong number of media in the album");
    }
    for (const auto& item : media) {
      const std::string address = item.value("media", "");
      if (!address.starts_with("attach://") || seen.file(address.substr(9)) == nullptr) {
        return telegramRefusal(res, 400, "Bad Request: wrong file identifier/HTTP URL specified");
      }
    }
  } else if (method != "sendMessage") {
    static const std::map<std::string, std::string> fields{{"sendPhoto", "photo"},
                                                           {"sendAnimation", "animation"},
                                                           {"sendVideo", "video"},
                                                           {"sendAudio", "audio"},
                                                           {"sendDocument", "document"}};
    const auto field = fields.find(method);
    if (field == fields.end()) return telegramRefusal(res, 404, "Not Found");
    if (seen.file(field->second) == nullptr) {
      return telegramRefusal(res, 400,
                             "Bad Request: there is no " + field->second + " in the request");
    }
    const std::string thumbnail = text("thumbnail");
    if (!thumbnail.empty() &&
        (!thumbnail.starts_with("attach://") || seen.file(thumbnail.substr(9)) == nullptr)) {
      return telegramRefusal(res, 400, "Bad Request: wrong thumbnail");
    }
  }
  if (params.contains("reply_parameters")) {
    const std::string target = params["reply_parameters"]["message_id"].dump();
    bool found = false;
    for (const auto& m : messages_) found = found || m.id == target;
    if (!found) return telegramRefusal(res, 400, "Bad Request: message to be replied not found");
  }
  if (!sendAnswers.empty() && passSends > 0) {
    --passSends;
  } else if (!sendAnswers.empty()) {
    const TelegramAnswer answer = sendAnswers.front();
    sendAnswers.pop_front();
    return answerJson(res, answer.status, answer.body);
  }
  TelegramMessage message{method, std::to_string(nextId_++), params, seen.files};
  messages_.push_back(message);
  Json result{{"message_id", std::stoi(message.id)}, {"chat", *chat}, {"date", 1700000000}};
  if (method == "sendMediaGroup") {
    Json all = Json::array({result});
    for (std::size_t i = 1; i < params["media"].size(); ++i) {
      all.push_back({{"message_id", nextId_++}, {"chat", *chat}, {"media_group_id", "g1"}});
    }
    result = all;
  }
  if (idlessSends > 0) {
    --idlessSends;
    if (result.is_array()) {
      result = Json::array();
    } else {
      result.erase("message_id");
    }
  }
  if (loseSends > 0) {
    --loseSends;
    mutex_.unlock();
    server_.stopping().waitOpen(std::chrono::seconds(5));
    mutex_.lock();
    return;
  }
  telegramOk(res, result);
}

}  // namespace tolvara::testing
