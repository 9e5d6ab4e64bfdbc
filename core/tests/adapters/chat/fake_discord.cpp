#include "fake_discord.h"

#include <regex>

#include "util/utf8.h"

namespace tolvara::testing {
namespace {

const std::string kDiscordChannel = "900000000000000001";
const std::string kDiscordGuild = "800000000000000001";

void discordRefusal(httplib::Response& response, int status, int code, const std::string& message) {
  answerJson(response, status, {{"message", message}, {"code", code}});
}

}  // namespace

FakeDiscord::FakeDiscord() {
  auto& s = server_.server();
  const std::string path = std::string(R"(/api/v10/webhooks/(\d+)/([^/]+))");
  s.Get(path, [this](const httplib::Request& req, httplib::Response& res) {
    log.add(req);
    if (req.matches[1] != kId) return discordRefusal(res, 404, 10015, "Unknown Webhook");
    if (req.matches[2] != kToken) return discordRefusal(res, 401, 50027, "Invalid Webhook Token");
    Json hook{{"application_id", nullptr},
              {"avatar", "a1b2c3"},
              {"channel_id", kDiscordChannel},
              {"id", kId},
              {"name", "News bot"},
              {"type", type},
              {"token", kToken}};
    if (withGuild) hook["guild_id"] = kDiscordGuild;
    answerJson(res, 200, hook);
  });
  s.Post(path, [this](const httplib::Request& req, httplib::Response& res) { execute(req, res); });
  server_.start();
}

std::string FakeDiscord::pasted(const std::string& suffix) {
  return std::string("https://discord.com/api/webhooks/") + kId + "/" + kToken + suffix;
}

std::vector<DiscordMessageSeen> FakeDiscord::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void FakeDiscord::execute(const httplib::Request& req, httplib::Response& res) {
  const SeenRequest seen = log.add(req);
  if (req.matches[1] != kId) return discordRefusal(res, 404, 10015, "Unknown Webhook");
  if (req.matches[2] != kToken) return discordRefusal(res, 401, 50027, "Invalid Webhook Token");
  {
    std::lock_guard lock(mutex_);
    if (!answers.empty() && passFirst > 0) {
      --passFirst;
    } else if (!answers.empty()) {
      const DiscordAnswer answer = answers.front();
      answers.pop_front();
      for (const auto& [name, value] : answer.headers) res.set_header(name, value);
      return answerJson(res, answer.status, answer.body);
    }
  }
  Json payload;
  std::vector<SeenRequest::File> files = seen.files;
  if (req.is_multipart_form_data()) {
    const auto text = seen.field("payload_json");
    if (!text) return discordRefusal(res, 400, 50035, "Invalid Form Body");
    payload = Json::parse(*text, nullptr, false);
  } else if (seen.header("content-type").value_or("").starts_with("application/json")) {
    payload = Json::parse(req.body, nullptr, false);
  } else {
    return discordRefusal(res, 400, 50109, "The request body contains invalid JSON.");
  }
  if (!payload.is_object())
    return discordRefusal(res, 400, 50109, "The request body contains invalid JSON.");
  const std::string content = payload.value("content", "");
  if (utf16Length(content) > 2000) {
    return discordRefusal(res, 400, 50035, "Invalid Form Body");
  }
  // Every attachment names a sent file part files[<id>] and carries its file name.
  const Json attachments = payload.value("attachments", Json::array());
  if (attachments.size() != files.size())
    return discordRefusal(res, 400, 50035, "Invalid Form Body");
  for (const auto& attachment : attachments) {
    const auto* part = seen.file("files[" + attachment.at("id").dump() + "]");
    if (part == nullptr || part->fileName != attachment.value("filename", "")) {
      return discordRefusal(res, 400, 50035, "Invalid Form Body");
    }
    if (utf16Length(attachment.value("description", "")) > 1024) {
      return discordRefusal(res, 400, 50035, "Invalid Form Body");
    }
  }
  if (content.empty() && files.empty()) {
    return discordRefusal(res, 400, 50006, "Cannot send an empty message");
  }
  const auto threadId = seen.queryValue("thread_id");
  if (forum && !threadId && !payload.contains("thread_name")) {
    return discordRefusal(res, 400, 220001,
                          "Webhooks posted to forum channels must have a thread_name or thread_id");
  }
  bool hold = false;
  DiscordMessageSeen message;
  {
    std::lock_guard lock(mutex_);
    message.id = std::to_string(nextId_++);
    // A new forum post is a channel whose id is that of its first message.
    message.channelId = threadId ? *threadId : forum ? message.id : kDiscordChannel;
    message.payload = payload;
    message.files = files;
    messages_.push_back(message);
    if (loseAnswers > 0) {
      --loseAnswers;
      hold = true;
    }
  }
  if (seen.queryValue("wait") != "true") {
    res.status = 204;
    return;
  }
  if (hold) {
    server_.stopping().waitOpen(std::chrono::seconds(5));
    return;
  }
  bool idless = false;
  {
    std::lock_guard lock(mutex_);
    if (idlessAnswers > 0) {
      --idlessAnswers;
      idless = true;
    }
  }
  if (idless) {
    return answerJson(res, 200, {{"type", 0}, {"content", content}, {"webhook_id", kId}});
  }
  answerJson(res, 200,
             {{"id", message.id},
              {"type", 0},
              {"content", content},
              {"channel_id", message.channelId},
              {"webhook_id", kId}});
}

}  // namespace tolvara::testing
