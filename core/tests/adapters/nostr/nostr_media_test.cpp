// Media for notes: NIP-96 servers found through their well-known document, uploads signed with
// NIP-98, processing polled, failures worded per status; the settings' media host as the other
// route; and a note with a picture on a real relay carrying its imeta tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "adapters/adapter_exception.h"
#include "adapters/nostr/nostr_fixture.h"
#include "adapters/nostr/nostr_media_uploader.h"
#include "http/http_failure.h"
#include "media_hosts/media_host.h"
#include "support/bytes_media_host.h"
#include "support/local_server.h"
#include "support/nostr_relay_peer.h"
#include "util/base64.h"

namespace tolvara {
namespace {

// A NIP-96 server that checks the signed authorisation of every upload and poll.
class FakeNip96Server {
 public:
  FakeNip96Server() {
    auto& s = http.server();
    s.Get("/.well-known/nostr/nip96.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(wellKnown.dump(), "application/json");
    });
    s.Get("/other/.well-known/nostr/nip96.json",
          [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(delegated.dump(), "application/json");
          });
    s.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, url("/upload"), "POST")) {
        res.status = 401;
        res.set_content(R"({"status":"error","message":"bad auth"})", "application/json");
        return;
      }
      {
        std::lock_guard lock(mutex);
        fields.clear();
        for (const auto& [name, part] : req.files) fields[name] = part.content;
        fileName = req.get_file_value("file").filename;
      }
      res.status = uploadStatus;
      res.set_content(uploadAnswer.dump(), "application/json");
    });
    s.Get("/status/1", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, url("/status/1"), "GET")) {
        res.status = 401;
        return;
      }
      const int n = ++polls;
      res.set_content(n < readyAfter ? pending.dump() : ready.dump(), "application/json");
    });
    http.start();
  }
  std::string url(const std::string& path) const { return http.url(path); }

  bool authorised(const httplib::Request& req, const std::string& address,
                  const std::string& method) {
    const std::string header = req.get_header_value("Authorization");
    if (!header.starts_with("Nostr ")) return false;
    const auto decoded = base64UrlDecode(header.substr(6));
    if (!decoded) return false;
    const auto event = NostrEvent::fromJson(Json::parse(*decoded, nullptr, false));
    return event && verifyNostrEvent(*event) && event->kind == kNostrHttpAuth &&
           event->content.empty() && event->tags == NostrTags{{"u", address}, {"method", method}};
  }

  static Json answer(const std::string& fileUrl) {
    // Built by hand: a list of two-text lists would otherwise read as an object.
    Json tags = Json::array();
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"url", fileUrl},
                                                          {"url", "https://media.test/second"},
                                                          {"ox", "aa"},
                                                          {"x", "bb"},
                                                          {"m", "image/webp"},
                                                          {"blurhash", "LKO2"}})
      tags.push_back(Json::array({name, value}));
    Json event = Json::object();
    event["tags"] = tags;
    Json out = Json::object();
    out["status"] = "success";
    out["nip94_event"] = event;
    return out;
  }

  testing::LocalHttpServer http;
  std::mutex mutex;
  Json wellKnown = Json::object();
  Json delegated = Json::object();
  int uploadStatus = 200;
  Json uploadAnswer = answer("https://media.test/one.webp");
  Json pending{{"status", "processing"}};
  Json ready = answer("https://media.test/processed.webp");
  int readyAfter = 1;
  std::atomic<int> polls{0};
  std::map<std::string, std::string> fields;
  std::string fileName;
};

// A host that stores for a while only.
class TemporaryHost : public testing::BytesMediaHost {
 public:
  TemporaryHost(std::string id = "litterbox", std::string name = "Litterbox")
      : id_(std::move(id)), name_(std::move(name)) {}
  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  std::optional<std::int64_t> maxBytes() const override { return 1000; }
  std::string verifiedMessage() const override { return "ok"; }
  HostedMedia upload(const MediaAttachment&, const std::string&,
                     std::optional<std::chrono::seconds>, const TolvaraHttp*) override {
    return HostedMedia{
        .hostId = id_, .url = "https://litter.test/x.png", .handle = "x", .expiresAt = Timestamp{}};
  }
  void delete_(const HostedMedia&) override { ++deleted; }
  void verify() override {}
  int deleted = 0;

 private:
  std::string id_;
  std::string name_;
};

class NostrMediaTest : public NostrFixture {
 protected:
  MediaAttachment png(const std::string& id, const std::string& alt) {
    files_[id] = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, 'p');
    MediaAttachment media;
    media.id = id;
    media.path = "/media/" + id + ".png";
    media.mimeType = "image/png";
    media.sizeBytes = static_cast<std::int64_t>(files_[id].size());
    media.width = 1200;
    media.height = 800;
    if (!alt.empty()) media.altText = alt;
    return media;
  }
  std::vector<NostrUploadedMedia> upload(const std::string& server,
                                         const std::vector<MediaAttachment>& media,
                                         AdapterContext* given = nullptr) {
    auto context = makeContext();
    NostrMediaUploader uploader(
        given ? *given : *context, keys, server, [] { return 1700000000; },
        std::chrono::milliseconds(1), 3);
    return uploader.uploadAll(media);
  }
  PublishError failureOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const AdapterException& failure) {
      return failure.error();
    }
    ADD_FAILURE() << "no failure";
    return {};
  }
  const NostrKeys keys = NostrKeys::parse(kNostrTestKey);
  FakeNip96Server server;
};

TEST_F(NostrMediaTest, UploadsAreSignedAndDescribedByTheirImetaTag) {
  server.wellKnown = {{"api_url", " " + server.url("/upload") + " "}};
  const auto uploaded = upload(server.url("/"), {png("p1", "  A red\n\n square  ")});
  ASSERT_EQ(uploaded.size(), 1u);
  EXPECT_EQ(uploaded[0].url, "https://media.test/one.webp");
  EXPECT_EQ(
      uploaded[0].imeta,
      (std::vector<std::string>{"imeta", "url https://media.test/one.webp", "m image/webp", "x bb",
                                "ox aa", "dim 1200x800", "blurhash LKO2", "alt A red square"}));
  EXPECT_EQ(server.fields.at("alt"), "A red\n\n square");
  EXPECT_EQ(server.fields.at("caption"), "A red\n\n square");
  EXPECT_EQ(server.fields.at("size"), "28");
  EXPECT_EQ(server.fields.at("content_type"), "image/png");
  EXPECT_EQ(server.fileName, "p1");

  // Without alt text there is no alt field and no alt element; 202 means polling.
  server.uploadStatus = 202;
  server.uploadAnswer = {{"status", "processing"}, {"processing_url", server.url("/status/1")}};
  server.readyAfter = 2;
  const auto processed = upload(server.url(""), {png("p2", "")});
  EXPECT_EQ(server.polls, 2);
  EXPECT_FALSE(server.fields.contains("alt"));
  EXPECT_EQ(processed[0].url, "https://media.test/processed.webp");
  EXPECT_EQ(processed[0].imeta.back(), "blurhash LKO2");
  expectKeyNeverShown();
}

TEST_F(NostrMediaTest, DiscoveryFollowsOneDelegationAndNamesWhatIsWrong) {
  server.wellKnown = {{"delegated_to_url", server.url("/other/")}};
  server.delegated = {{"api_url", server.url("/upload")}};
  EXPECT_EQ(upload(server.url(""), {png("p", "")}).size(), 1u);

  server.delegated = {{"delegated_to_url", server.url("/")}};
  EXPECT_EQ(failureOf([&] { (void)upload(server.url(""), {png("p", "")}); }).message,
            server.url("") +
                " does not look like a NIP-96 media server (no api_url in "
                "/.well-known/nostr/nip96.json).");
  const PublishError missing =
      failureOf([&] { (void)upload(server.url("/nothing"), {png("p", "")}); });
  EXPECT_EQ(missing.message, "NIP-96 discovery failed: 127.0.0.1 has no NIP-96 endpoint (404).");
  EXPECT_EQ(missing.kind, PublishErrorKind::configuration);
  EXPECT_TRUE(upload("", {}).empty());
  EXPECT_EQ(failureOf([&] { (void)upload("", {png("p", "")}); }).kind,
            PublishErrorKind::configuration);
}

TEST_F(NostrMediaTest, ProcessingThatNeverEndsOrFailsStops) {
  server.wellKnown = {{"api_url", server.url("/upload")}};
  server.uploadStatus = 202;
  server.uploadAnswer = {{"processing_url", server.url("/status/1")}};
  server.readyAfter = 100;
  const PublishError slow = failureOf([&] { (void)upload(server.url(""), {png("p", "")}); });
  EXPECT_EQ(slow.message,
            "The media server is still processing the upload; try again in a minute.");
  EXPECT_TRUE(slow.retryable);
  EXPECT_EQ(server.polls, 3);

  server.polls = 0;
  server.pending = {{"status", "error"}, {"message", "codec"}};
  EXPECT_EQ(failureOf([&] { (void)upload(server.url(""), {png("p", "")}); }).message,
            "Media server failed to process the upload: codec");
  EXPECT_EQ(server.polls, 1);

  server.uploadStatus = 200;
  server.uploadAnswer = {{"status", "error"}, {"message", "too many"}};
  EXPECT_EQ(failureOf([&] { (void)upload(server.url(""), {png("p", "")}); }).message,
            "Media upload failed: too many");
}

TEST_F(NostrMediaTest, FailedRequestsAreWordedByStatus) {
  struct Case {
    int status;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
  };
  const std::vector<Case> cases{
      {401, PublishErrorKind::auth,
       "Media upload: media.test rejected the signed NIP-98 authorisation: nope. Check that the "
       "device clock is correct.",
       false},
      {402, PublishErrorKind::quota,
       "Media upload: media.test requires a paid plan for this upload: nope", true},
      {403, PublishErrorKind::platform, "Media upload: media.test refused the upload: nope", false},
      {413, PublishErrorKind::validation,
       "Media upload: the file is too large for media.test: nope", false},
      {429, PublishErrorKind::quota, "Media upload: media.test is rate limiting uploads: nope",
       true},
  };
  for (const Case& c : cases) {
    TolvaraResponse response;
    response.statusCode = c.status;
    response.url = "https://media.test/upload";
    response.bodyBytes = R"({"message":"nope"})";
    const PublishError error = mapNip96Failure(HttpFailure(response), "Media upload");
    EXPECT_EQ(error.kind, c.kind) << c.status;
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.retryable, c.retryable) << c.status;
    EXPECT_EQ(error.statusCode, c.status);
    EXPECT_EQ(error.notAllowed, c.status == 401);
    EXPECT_EQ(error.raw, R"({"message":"nope"})");
  }
}

TEST_F(NostrMediaTest, AHostWithTemporaryLinksIsRefusedAfterTheFileIsRemoved) {
  auto host = std::make_shared<TemporaryHost>();
  HttpSettings http{.logger = logger()};
  AdapterContext context(
      nullptr, TolvaraHttp(http), host, [](const std::string&) {},
      [this](const MediaAttachment& media) { return files_.at(media.id); },
      AdapterContextOptions{.log = logger(), .networkName = "Nostr"});
  const PublishError refused = failureOf([&] { (void)upload("", {png("p", "")}, &context); });
  EXPECT_EQ(refused.kind, PublishErrorKind::configuration);
  EXPECT_TRUE(refused.message.starts_with("Litterbox only makes temporary links"))
      << refused.message;
  EXPECT_EQ(host->deleted, 1);
  files_["big"] = std::string(2000, 'b');
  MediaAttachment big = png("big", "");
  files_["big"] = std::string(2000, 'b');
  EXPECT_EQ(failureOf([&] { (void)upload("", {big}, &context); }).message,
            "big is larger than Litterbox accepts (1000 bytes).");
}

// A bucket without a public base URL hands out signed links that run out: the refusal names the
// field that mends it, not an outside server.
TEST_F(NostrMediaTest, ATemporaryLinkRefusalSaysWhatMendsThatHost) {
  const struct {
    const char* id;
    const char* name;
    std::string message;
  } cases[] = {
      {"litterbox", "Litterbox",
       "Litterbox only makes temporary links, but Nostr notes are permanent. Set a NIP-96 media "
       "server (for example https://nostr.build) on this Nostr account."},
      {"s3", "S3-compatible bucket",
       "S3-compatible bucket only makes temporary links, but Nostr notes are permanent. Fill in "
       "its Public base URL in Settings > Media hosting, or set a NIP-96 media server on this "
       "Nostr account."},
  };
  for (const auto& c : cases) {
    auto host = std::make_shared<TemporaryHost>(c.id, c.name);
    HttpSettings http{.logger = logger()};
    AdapterContext context(
        nullptr, TolvaraHttp(http), host, [](const std::string&) {},
        [this](const MediaAttachment& media) { return files_.at(media.id); },
        AdapterContextOptions{.log = logger(), .networkName = "Nostr"});
    const PublishError refused = failureOf([&] { (void)upload("", {png("p", "")}, &context); });
    EXPECT_EQ(refused.kind, PublishErrorKind::configuration) << c.id;
    EXPECT_EQ(refused.message, c.message);
    EXPECT_EQ(host->deleted, 1) << c.id;
  }
}

// A document made into a thread puts its picture with the part it belongs to; that note, and
// only that one, links it and carries its imeta tag.
TEST_F(NostrMediaTest, EachNoteOfAThreadCarriesThePicturesOfItsOwnPart) {
  server.wellKnown = {{"api_url", server.url("/upload")}};
  ScriptedRelay& relayOne = relay("wss://one.test");
  relayOne.onFrame = [](const Json& frame, ScriptedRelay& r) {
    if (frame[0] != "EVENT") return;
    const auto event = *NostrEvent::fromJson(frame[1]);
    r.keep(event);
    r.reply(Json::array({"OK", event.id, true, ""}));
  };
  PostVariant variant = thread({"Part one", "Part two", "Part three"});
  variant.media = {png("pic", "the harbour")};
  variant.mediaPartIndexes = {1};
  auto context = makeContext();
  NostrAdapter nostr(NostrAdapterSettings{.timings = fastTimings(),
                                          .pollInterval = std::chrono::milliseconds(1),
                                          .connector = scriptedConnector()});
  // The resolver places media per part only where the network takes them so.
  EXPECT_TRUE(nostr.descriptor().media.mediaPerPart);
  const PublishResult result =
      nostr.publish(variant, account({"wss://one.test"}, server.url("")), secrets(), *context);
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  std::vector<NostrEvent> sent;
  {
    std::lock_guard lock(relayOne.mutex);
    sent = relayOne.stored;
  }
  ASSERT_EQ(sent.size(), 3u);
  const auto imetaCount = [](const NostrEvent& note) {
    return std::count_if(note.tags.begin(), note.tags.end(),
                         [](const auto& tag) { return !tag.empty() && tag[0] == "imeta"; });
  };
  EXPECT_EQ(sent[0].content, "Part one");
  EXPECT_EQ(imetaCount(sent[0]), 0);
  EXPECT_EQ(sent[1].content, "Part two\n\nhttps://media.test/one.webp");
  EXPECT_EQ(imetaCount(sent[1]), 1);
  EXPECT_EQ(sent[2].content, "Part three");
  EXPECT_EQ(imetaCount(sent[2]), 0);
}

TEST_F(NostrMediaTest, ANoteWithAPictureReachesARealRelayWithItsImeta) {
  server.wellKnown = {{"api_url", server.url("/upload")}};
  const std::string relayUrl = testing::NostrRelayPeer::first().endpoint();
  PostVariant variant = post("A picture #photo");
  variant.media = {png("pic", "a square"), png("pic2", "")};
  variant.sensitive = true;
  auto context = makeContext();
  NostrAdapter nostr(NostrAdapterSettings{.pollInterval = std::chrono::milliseconds(1)});
  const PublishResult result =
      nostr.publish(variant, account({relayUrl}, server.url("")), secrets(), *context);
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  auto opened = RelaySession::open(relayUrl, RelaySessionOptions{.log = logger()},
                                   std::chrono::seconds(5), webSocketRelayConnector);
  auto session = std::get<std::shared_ptr<RelaySession>>(opened);
  const auto back = session->query(Json{{"ids", {*result.remoteId}}}, std::chrono::seconds(5));
  ASSERT_EQ(back.events.size(), 1u);
  const NostrEvent& note = back.events[0];
  EXPECT_EQ(note.content,
            "A picture #photo\n\nhttps://media.test/one.webp\nhttps://media.test/one.webp");
  ASSERT_EQ(note.tags.size(), 4u);
  EXPECT_EQ(note.tags[0], (std::vector<std::string>{"t", "photo"}));
  EXPECT_EQ(note.tags[1].back(), "alt a square");
  EXPECT_EQ(note.tags[2].back(), "blurhash LKO2");
  EXPECT_EQ(note.tags[3], std::vector<std::string>{"content-warning"});
  session->close();
  expectKeyNeverShown();
}

}  // namespace
}  // namespace tolvara
