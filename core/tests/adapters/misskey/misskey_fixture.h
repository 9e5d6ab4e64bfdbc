// The shared set-up of the Misskey tests: a local server that answers like a Misskey instance
// (the token read from the JSON body or the upload's "i" field, MiAuth, Drive, notes and the
// server's error bodies), a browser stand-in, captured log lines and a run context.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/misskey/misskey_adapter.h"
#include "model/post_variant.h"
#include "support/local_server.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

inline constexpr const char* kMisskeyTestToken = "Tok3nSecretValue0123456789abcdef";

// What the fake instance was sent, and how it answers.
class FakeMisskeyServer {
 public:
  struct Upload {
    std::map<std::string, std::string> fields;
    std::string fileName;
    std::string contentType;
    std::string bytes;
  };

  FakeMisskeyServer() {
    auto& s = server_.server();
    s.Post("/api/meta", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      res.set_content(meta.dump(), "application/json");
    });
    s.Post("/api/i", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (!signedIn(req, res)) return;
      res.set_content(user.dump(), "application/json");
    });
    s.Get(R"(/miauth/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      miauthQueries.push_back(req.params);
      approvedSession = req.matches[1].str();
      const std::string callback =
          req.has_param("callback") ? req.get_param_value("callback") : std::string("urn:oob");
      res.status = 302;
      res.set_header("Location", callback + "?session=" + approvedSession);
    });
    s.Post(R"(/api/miauth/([^/]+)/check)",
           [this](const httplib::Request& req, httplib::Response& res) {
             std::lock_guard lock(mutex);
             const bool ok = approve && req.matches[1].str() == approvedSession;
             res.set_content(ok ? Json{{"ok", true}, {"token", kMisskeyTestToken}}.dump()
                                : Json{{"ok", false}}.dump(),
                             "application/json");
           });
    s.Post("/api/drive/files/create", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (!req.has_file("i") || req.get_file_value("i").content != kMisskeyTestToken) {
        misskeyError(res, 401, "CREDENTIAL_REQUIRED", "Credential required.");
        return;
      }
      Upload upload;
      for (const auto& [name, part] : req.files) {
        if (name == "file") {
          upload.fileName = part.filename;
          upload.contentType = part.content_type;
          upload.bytes = part.content;
        } else {
          upload.fields[name] = part.content;
        }
      }
      uploads.push_back(upload);
      if (uploadFailure && uploadFailure(res)) return;
      res.set_content(Json{{"id", "file-" + std::to_string(uploads.size())}}.dump(),
                      "application/json");
    });
    s.Post("/api/notes/create", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex);
      if (!signedIn(req, res)) return;
      Json body = Json::parse(req.body);
      body.erase("i");
      notes.push_back(body);
      const std::size_t index = notes.size();
      if (noteFailure) {
        auto failure = noteFailure;
        lock.unlock();
        if (failure(index, res)) return;
      }
      res.set_content(Json{{"createdNote", {{"id", "note-" + std::to_string(index)}}}}.dump(),
                      "application/json");
    });
    server_.start();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

  // Answers as Misskey does: {"error": {...}} with the HTTP status.
  static void misskeyError(httplib::Response& res, int status, const std::string& code,
                           const std::string& message) {
    res.status = status;
    res.set_content(
        Json{{"error", {{"code", code}, {"message", message}, {"kind", "client"}, {"id", "x"}}}}
            .dump(),
        "application/json");
  }

  std::mutex mutex;
  Json meta{{"name", "Fake Key"},
            {"version", "2024.11.0"},
            {"maxNoteTextLength", 3000},
            {"maxFileSize", 52428800},
            {"features", {{"miauth", true}}},
            {"policies", {{"canPublicNote", true}, {"maxFileSizeMb", 30}}}};
  Json user{{"id", "9abc"},
            {"username", "alice"},
            {"name", "Alice"},
            {"avatarUrl", "https://cdn.example.test/a.png"},
            {"policies", {{"maxFileSizeMb", 10}, {"uploadableFileTypes", {"image/*", "audio/*"}}}}};
  bool approve = true;
  std::string approvedSession;
  std::vector<httplib::Params> miauthQueries;
  std::vector<Json> notes;       // bodies of notes/create without "i"
  std::vector<Json> seenBodies;  // every JSON body as sent
  std::vector<Upload> uploads;
  // Answer note `index` (from 1) yourself by returning true.
  std::function<bool(std::size_t index, httplib::Response&)> noteFailure{};
  std::function<bool(httplib::Response&)> uploadFailure{};

 private:
  bool signedIn(const httplib::Request& req, httplib::Response& res) {
    const auto body = Json::parse(req.body, nullptr, false);
    if (!body.is_discarded()) seenBodies.push_back(body);
    if (body.is_discarded() || !body.is_object() || !body.contains("i")) {
      misskeyError(res, 401, "CREDENTIAL_REQUIRED", "Credential required.");
      return false;
    }
    if (body["i"] != kMisskeyTestToken) {
      misskeyError(res, 401, "AUTHENTICATION_FAILED",
                   "Authentication failed. Please ensure your token is correct.");
      return false;
    }
    return true;
  }

  testing::LocalHttpServer server_;
};

class MisskeyFixture : public ::testing::Test {
 protected:
  MisskeyAdapterSettings settings() {
    return MisskeyAdapterSettings{
        .sessionId = [] { return std::string("session-1"); },
        .chooseRedirect =
            [](const ConnectSpec&) { return std::string("http://127.0.0.1:52771/callback"); }};
  }

  std::unique_ptr<AdapterContext> makeContext(
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto capture = [this](LogLevel level, std::string_view, std::string_view message,
                          const std::exception*) {
      std::lock_guard lock(logMutex);
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    };
    HttpSettings http{.logger = Logger("http", capture)};
    http.timeout = timeout;
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), nullptr,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) { return files.at(media.id); },
        AdapterContextOptions{.log = Logger("misskey", capture),
                              .networkName = "Misskey",
                              .locateMedia = [this](const MediaAttachment& media) {
                                const std::filesystem::path path = folder / media.id;
                                if (auto found = files.find(media.id); found != files.end())
                                  folder.write(media.id, found->second);
                                return path;
                              }});
  }

  ConnectResult connectWithToken(const std::string& token = kMisskeyTestToken) {
    auto context = makeContext();
    return adapter.connect(PlatformTier::openApi, {{"instance", server.base()}, {"token", token}},
                           *context);
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& connected,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto context = makeContext(timeout);
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }

  static PostVariant post(const std::string& text) {
    PostVariant variant;
    variant.text = text;
    variant.postId = "post-1";
    return variant;
  }

  bool logsMention(const std::string& needle) {
    std::lock_guard lock(logMutex);
    for (const auto& line : logs) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  FakeMisskeyServer server;
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  MisskeyAdapter adapter{settings()};
  testing::TempFolder folder;
  std::map<std::string, std::string> files;
  std::vector<std::string> progress;
  std::mutex logMutex;
  std::vector<std::string> logs;
};

}  // namespace tolvara
