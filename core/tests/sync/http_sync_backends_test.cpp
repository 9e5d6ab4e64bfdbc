#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "media_hosts/media_host_test_kit.h"
#include "support/apache_webdav_peer.h"
#include "support/local_server.h"
#include "support/s3rver_peer.h"
#include "support/scripted_s3.h"
#include "sync/s3_sync_backend.h"
#include "sync/webdav_sync_backend.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using testing::quickHttp;

std::vector<std::uint8_t> payload(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string contentOf(const SyncBlob& blob) {
  return std::string(blob.bytes.begin(), blob.bytes.end());
}

template <typename Exception>
Exception failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure";
  throw std::logic_error("no failure");
}

// ---- WebDAV against Apache's mod_dav ----

class WebDavSyncAgainstApache : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peer_ = new testing::ApacheWebDavPeer("poster", "app pass:1"); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }

  WebDavSyncBackend backend(const std::string& folder, const std::string& password = "app pass:1") {
    return WebDavSyncBackend(quickHttp(), peer_->url("/dav/" + folder), "poster", password,
                             log_.logger("sync.webdav"));
  }

  static testing::ApacheWebDavPeer* peer_;
  testing::LogRecorder log_;
};

testing::ApacheWebDavPeer* WebDavSyncAgainstApache::peer_ = nullptr;

TEST_F(WebDavSyncAgainstApache, FirstWriteMakesTheFolderAndLaterWritesNeedTheCurrentTag) {
  WebDavSyncBackend device = backend("first-write");
  WebDavSyncBackend other = backend("first-write");
  EXPECT_EQ(device.read(), std::nullopt);

  const auto first = device.write(payload("one"), std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_TRUE(device.atomicWrites());
  EXPECT_TRUE(std::filesystem::exists(peer_->root() / "first-write" / "TOLVARA.tolvarasync"));
  bool logged = false;
  for (const auto& entry : log_.entries()) {
    logged = logged || entry.message == "Creating WebDAV folder " + peer_->url("/dav/first-write/");
  }
  EXPECT_TRUE(logged);

  const auto seen = other.read();
  ASSERT_TRUE(seen);
  EXPECT_EQ(contentOf(*seen), "one");
  EXPECT_EQ(seen->version, first);
  // A device that has not seen the file may not create it again.
  EXPECT_THROW((void)other.write(payload("lost"), std::nullopt), SyncConflict);

  const auto second = device.write(payload("two"), first);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // The other device still holds the first tag: its write is refused, nothing is replaced.
  EXPECT_THROW((void)other.write(payload("stale"), first), SyncConflict);
  EXPECT_EQ(contentOf(*device.read()), "two");
}

TEST_F(WebDavSyncAgainstApache, CheckMakesTheFolderAndLeavesNoTestFile) {
  WebDavSyncBackend device = backend("checked");
  EXPECT_NO_THROW(device.check());
  EXPECT_TRUE(std::filesystem::is_directory(peer_->root() / "checked"));
  EXPECT_TRUE(std::filesystem::is_empty(peer_->root() / "checked"));
}

TEST_F(WebDavSyncAgainstApache, AWrongPasswordIsNamedAndNotRetried) {
  const auto failure =
      failureOf<SyncBackendException>([&] { (void)backend("any", "wrong").read(); });
  EXPECT_EQ(failure.message(),
            "Could not read the sync file (HTTP 401): the username or app password is wrong");
  EXPECT_FALSE(failure.retryable());
}

// ---- WebDAV answers no real server here gives on demand ----

// Holds one file; answers with the tag style and the statuses the test sets.
class ScriptedWebDav {
 public:
  enum class Tags { strong, weak, none };

  ScriptedWebDav() {
    server_.server().Get("/dav/.*",
                         [this](const httplib::Request& request, httplib::Response& response) {
                           std::lock_guard lock(mutex_);
                           reads_.push_back(request.method);
                           if (!file_) {
                             response.status = 404;
                             return;
                           }
                           tag(response);
                           response.set_content(*file_, "application/octet-stream");
                         });
    server_.server().Put("/dav/.*",
                         [this](const httplib::Request& request, httplib::Response& response) {
                           std::lock_guard lock(mutex_);
                           puts_.push_back(request.headers.count("If-None-Match") ? "If-None-Match"
                                           : request.headers.count("If-Match")    ? "If-Match"
                                                                                  : "plain");
                           if (putStatus_) {
                             response.status = putStatus_;
                             return;
                           }
                           if (request.get_header_value("If-None-Match") == "*" && file_) {
                             response.status = 412;
                             return;
                           }
                           file_ = request.body;
                           ++generation_;
                           tag(response);
                           response.status = 204;
                         });
    server_.start();
  }

  std::string folder() const { return server_.url("/dav/sync/"); }
  void setTags(Tags tags) { tags_ = tags; }
  void failPutsWith(int status) { putStatus_ = status; }
  void replace(const std::string& content) {
    std::lock_guard lock(mutex_);
    file_ = content;
    ++generation_;
  }
  std::vector<std::string> puts() const {
    std::lock_guard lock(mutex_);
    return puts_;
  }
  // The methods of the requests for the file ("GET" downloads it, "HEAD" does not).
  std::vector<std::string> reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  void tag(httplib::Response& response) const {
    const std::string value = "\"g" + std::to_string(generation_) + "\"";
    if (tags_ == Tags::strong) response.set_header("ETag", value);
    if (tags_ == Tags::weak) response.set_header("ETag", "W/" + value);
  }

  testing::LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::optional<std::string> file_;
  int generation_ = 0;
  std::atomic<Tags> tags_ = Tags::strong;
  std::atomic<int> putStatus_ = 0;
  std::vector<std::string> puts_;
  std::vector<std::string> reads_;
};

// A look asks for the version only: the file travels in passes, never in a look.
TEST(WebDavSyncLook, TheVersionIsLookedAtWithoutDownloadingTheFile) {
  ScriptedWebDav server;
  WebDavSyncBackend device(quickHttp(), server.folder(), "u", "p");
  EXPECT_EQ(device.lookVersion(), (SyncVersionLook{true, std::nullopt}));
  server.replace("one");
  const auto seen = device.read();
  ASSERT_TRUE(seen && seen->version);
  EXPECT_EQ(device.lookVersion(), (SyncVersionLook{true, seen->version}));
  server.replace("two");
  const SyncVersionLook changed = device.lookVersion();
  EXPECT_TRUE(changed.known);
  EXPECT_NE(changed.version, seen->version);
  EXPECT_EQ(server.reads(), (std::vector<std::string>{"HEAD", "GET", "HEAD", "HEAD"}));

  // With weak tags only the content tells a version, so a look cannot.
  server.setTags(ScriptedWebDav::Tags::weak);
  (void)device.read();
  EXPECT_FALSE(device.lookVersion().known);
}

// A server with weak tags only: once the file exists, a blind "create" would be refused on
// every pass, so the file's content stands in for the tag, and writes are reported not atomic.
TEST(WebDavSyncWithoutStrongTags, AnExistingFileIsReplacedByComparingItsContent) {
  ScriptedWebDav server;
  server.setTags(ScriptedWebDav::Tags::weak);
  server.replace("from another device");
  WebDavSyncBackend device(quickHttp(), server.folder(), "u", "p");
  WebDavSyncBackend other(quickHttp(), server.folder(), "u", "p");

  const auto seen = device.read();
  ASSERT_TRUE(seen && seen->version);
  EXPECT_FALSE(device.atomicWrites());
  const auto otherSeen = other.read();

  const auto written = device.write(payload("merged"), seen->version);
  ASSERT_TRUE(written);
  EXPECT_EQ(server.puts(), std::vector<std::string>{"plain"});
  // The other device read the old content: its write is refused.
  EXPECT_THROW((void)other.write(payload("stale"), otherSeen->version), SyncConflict);
  // The version a write answers is the one the next read gives.
  EXPECT_EQ(device.read()->version, written);
  EXPECT_NO_THROW((void)device.write(payload("again"), written));
}

TEST(WebDavSyncWithoutStrongTags, AServerWithoutTagsIsComparedTheSameWay) {
  ScriptedWebDav server;
  server.setTags(ScriptedWebDav::Tags::none);
  WebDavSyncBackend device(quickHttp(), server.folder(), "u", "p");
  EXPECT_EQ(device.read(), std::nullopt);
  EXPECT_TRUE(device.write(payload("first"), std::nullopt));
  const auto seen = device.read();
  server.replace("overtaken");
  EXPECT_THROW((void)device.write(payload("second"), seen->version), SyncConflict);
}

TEST(WebDavSyncErrors, EachStatusIsNamedAndOnlyPassingTroubleIsRetried) {
  struct Case {
    int status;
    std::string message;
    bool retryable;
  };
  ScriptedWebDav server;
  WebDavSyncBackend device(quickHttp(), server.folder(), "u", "p");
  const std::string folder = server.folder();
  for (const auto& [status, message, retryable] : std::vector<Case>{
           {403, "Could not write the sync file (HTTP 403): this account may not use " + folder,
            false},
           // Expecting a version means the folder existed: a 409 is not a first write.
           {409,
            "Could not write the sync file (HTTP 409): the folder " + folder + " does not exist",
            false},
           {423,
            "Could not write the sync file (HTTP 423): the file is locked on the server; "
            "try again in a moment",
            true},
           {507, "Could not write the sync file (HTTP 507): the account is out of storage space",
            false},
           {503, "Could not write the sync file (HTTP 503)", true},
           {501, "Could not write the sync file (HTTP 501)", false},
       }) {
    server.failPutsWith(status);
    const auto failure = failureOf<SyncBackendException>(
        [&] { (void)device.write(payload("x"), std::string("\"g1\"")); });
    EXPECT_EQ(failure.message(), message) << status;
    EXPECT_EQ(failure.retryable(), retryable) << status;
  }
}

TEST(WebDavSyncAddress, PasswordsTravelInClearOnlyToThisMachine) {
  EXPECT_NO_THROW(WebDavSyncBackend(quickHttp(), "http://127.0.0.1:8080/dav", "u", "p"));
  EXPECT_NO_THROW(WebDavSyncBackend(quickHttp(), "http://localhost/dav", "u", "p"));
  const auto failure = failureOf<SyncBackendException>(
      [] { WebDavSyncBackend(quickHttp(), "http://cloud.example.org/dav", "u", "p"); });
  EXPECT_EQ(failure.message(),
            "TOLVARA sends the WebDAV password only over an encrypted connection; use the "
            "https:// address of cloud.example.org");
  EXPECT_THROW(WebDavSyncBackend(quickHttp(), "ftp://cloud.example.org/", "u", "p"),
               SyncBackendException);

  const WebDavSyncBackend backend(quickHttp(), "https://u:p@cloud.example.org/dav/tolvara?x=1", "u",
                                  "p");
  EXPECT_EQ(backend.folderUrl(), "https://cloud.example.org/dav/tolvara/");
  EXPECT_EQ(backend.fileUrl(), "https://cloud.example.org/dav/tolvara/TOLVARA.tolvarasync");
}

TEST(WebDavSyncAddress, AServerOutOfReachIsARetryableFailureNamingTheHost) {
  int port = 0;
  {
    testing::LocalHttpServer closed;
    closed.start();
    port = closed.port();
  }
  WebDavSyncBackend device(quickHttp(), "http://127.0.0.1:" + std::to_string(port) + "/dav", "u",
                           "p");
  const auto failure = failureOf<SyncBackendException>([&] { (void)device.read(); });
  EXPECT_TRUE(failure.message().starts_with("Could not reach 127.0.0.1 to read the sync file: "))
      << failure.message();
  EXPECT_TRUE(failure.retryable());
}

// ---- S3 ----

TEST(S3SyncAddress, KeysFolderAndAddressingStyle) {
  struct Case {
    std::string endpoint;
    std::string bucket;
    std::string folder;
    S3AddressingStyle style;
    std::string uri;
  };
  for (const auto& [endpoint, bucket, folder, style, uri] : std::vector<Case>{
           {"https://s3.eu-central-1.amazonaws.com", "notes", "/a//b/", S3AddressingStyle::auto_,
            "https://notes.s3.eu-central-1.amazonaws.com/a/b/TOLVARA.tolvarasync"},
           {"https://s3.eu-central-1.amazonaws.com", "my.notes", "/a//b/", S3AddressingStyle::auto_,
            "https://s3.eu-central-1.amazonaws.com/my.notes/a/b/TOLVARA.tolvarasync"},
           {"https://minio.local:9000//base//", "notes", " x / y ", S3AddressingStyle::auto_,
            "https://minio.local:9000/base/notes/x/y/TOLVARA.tolvarasync"},
           {"https://minio.local:9000", "notes", "", S3AddressingStyle::virtual_,
            "https://notes.minio.local:9000/TOLVARA.tolvarasync"},
           {"https://s3.us-west-004.backblazeb2.com", "notes", "my notes", S3AddressingStyle::path,
            "https://s3.us-west-004.backblazeb2.com/notes/my%20notes/TOLVARA.tolvarasync"},
       }) {
    const S3SyncBackend backend(quickHttp(), {.endpoint = endpoint,
                                              .bucket = bucket,
                                              .accessKeyId = "k",
                                              .secretAccessKey = "s",
                                              .folder = folder,
                                              .addressing = style});
    EXPECT_EQ(backend.fileUri(), uri) << endpoint << " " << bucket;
  }
}

class S3SyncAgainstEmulator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peer_ = new testing::S3rverPeer("sync"); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }

  S3SyncBackend backend(const std::string& folder) {
    return S3SyncBackend(quickHttp(), {.endpoint = peer_->endpoint(),
                                       .bucket = peer_->bucket(),
                                       .accessKeyId = testing::S3rverPeer::kAccessKeyId,
                                       .secretAccessKey = testing::S3rverPeer::kSecretAccessKey,
                                       .folder = folder});
  }

  static testing::S3rverPeer* peer_;
};

testing::S3rverPeer* S3SyncAgainstEmulator::peer_ = nullptr;

TEST_F(S3SyncAgainstEmulator, WritesAreReadBackWithTheirTagAndCheckLeavesNothing) {
  S3SyncBackend device = backend("devices");
  EXPECT_NO_THROW(device.check());
  EXPECT_FALSE(peer_->hasObject("devices/.TOLVARA.tolvarasync.check"));
  EXPECT_EQ(device.read(), std::nullopt);

  const auto written = device.write(payload("synced"), std::nullopt);
  ASSERT_TRUE(written);
  EXPECT_TRUE(peer_->hasObject("devices/TOLVARA.tolvarasync"));
  const auto seen = device.read();
  ASSERT_TRUE(seen);
  EXPECT_EQ(contentOf(*seen), "synced");
  EXPECT_EQ(seen->version, written);
}

using testing::ScriptedS3;

S3SyncSettings settingsOf(const ScriptedS3& store) {
  return {.endpoint = store.endpoint(),
          .bucket = ScriptedS3::kBucket,
          .accessKeyId = "k",
          .secretAccessKey = "s",
          .addressing = S3AddressingStyle::path};
}

TEST(S3SyncConditionalWrites, AStaleTagOrARaceInsideTheStoreIsAConflict) {
  ScriptedS3 store;
  S3SyncBackend device(quickHttp(), settingsOf(store));
  const auto first = device.write(payload("one"), std::nullopt);
  EXPECT_THROW((void)device.write(payload("again"), std::nullopt), SyncConflict);
  EXPECT_TRUE(device.write(payload("two"), first));
  EXPECT_THROW((void)device.write(payload("stale"), first), SyncConflict);

  store.failPutsWith(409, "<Error><Code>ConditionalRequestConflict</Code></Error>");
  EXPECT_THROW((void)device.write(payload("raced"), device.read()->version), SyncConflict);
  EXPECT_TRUE(device.atomicWrites());
}

TEST(S3SyncLook, TheVersionIsLookedAtWithoutDownloadingTheObject) {
  ScriptedS3 store;
  S3SyncBackend device(quickHttp(), settingsOf(store));
  EXPECT_EQ(device.lookVersion(), (SyncVersionLook{true, std::nullopt}));
  const auto written = device.write(payload("one"), std::nullopt);
  ASSERT_TRUE(written);
  EXPECT_EQ(device.lookVersion(), (SyncVersionLook{true, written}));
  store.replace("from another device");
  const SyncVersionLook changed = device.lookVersion();
  EXPECT_TRUE(changed.known);
  EXPECT_NE(changed.version, written);
  EXPECT_EQ(store.downloads(), 0);
  EXPECT_EQ(device.read()->version, changed.version);
  EXPECT_EQ(store.downloads(), 1);
}

TEST(S3SyncConditionalWrites, AStoreWithoutThemIsWrittenPlainlyAndCheckedBeforeAndAfter) {
  ScriptedS3 store;
  store.setConditions(ScriptedS3::Conditions::notImplemented);
  testing::LogRecorder log;
  S3SyncBackend device(quickHttp(), settingsOf(store), systemClock, log.logger("sync.s3"));

  const auto first = device.write(payload("one"), std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(store.object(), "one");
  EXPECT_FALSE(device.atomicWrites());
  EXPECT_EQ(log.warnings(), std::vector<std::string>{
                                "This store does not support conditional writes (NotImplemented); "
                                "writing plainly"});
  // Later writes send no condition at all.
  EXPECT_TRUE(device.write(payload("two"), device.read()->version));
  EXPECT_EQ(store.conditionalPuts(), 1);

  // A tag that is no longer current is caught before writing…
  const auto seen = device.read();
  store.replace("from another device");
  EXPECT_THROW((void)device.write(payload("stale"), seen->version), SyncConflict);
  EXPECT_EQ(store.object(), "from another device");
  // …and a write overtaken at once is caught after it.
  store.overtakeNextWrite();
  EXPECT_THROW((void)device.write(payload("three"), device.read()->version), SyncConflict);
}

TEST(S3SyncConditionalWrites, OnlyARefusalOfTheConditionsSwitchesToPlainWrites) {
  struct Case {
    int status;
    std::string body;
    std::string message;
    bool retryable;
  };
  for (const auto& [status, body, message, retryable] : std::vector<Case>{
           {400, "<Error><Code>InvalidAccessKeyId</Code></Error>",
            "Could not write the sync file (HTTP 400): the access key ID is not recognised", false},
           {400, "<Error><Code>InvalidArgument</Code><Message>bad part</Message></Error>",
            "Could not write the sync file (HTTP 400): InvalidArgument", false},
           {403, "<Error><Code>SignatureDoesNotMatch</Code></Error>",
            "Could not write the sync file (HTTP 403): the secret access key is wrong", false},
           {403, "<Error><Code>AccessDenied</Code></Error>",
            "Could not write the sync file (HTTP 403): the key may not read and write in bucket "
            "\"bucket\"",
            false},
           {404, "<Error><Code>NoSuchBucket</Code></Error>",
            "Could not write the sync file (HTTP 404): bucket \"bucket\" does not exist at "
            "127.0.0.1",
            false},
           {500, "<html>proxy error</html>", "Could not write the sync file (HTTP 500)", true},
       }) {
    ScriptedS3 store;
    store.failPutsWith(status, body);
    S3SyncBackend device(quickHttp(), settingsOf(store));
    const auto failure =
        failureOf<SyncBackendException>([&] { (void)device.write(payload("x"), std::nullopt); });
    EXPECT_EQ(failure.message(), message) << body;
    EXPECT_EQ(failure.retryable(), retryable) << body;
    EXPECT_TRUE(device.atomicWrites()) << body;
    EXPECT_EQ(store.conditionalPuts(), 1) << body;
  }

  // A 400 that names the condition header is the same refusal as a 501.
  ScriptedS3 store;
  store.failPutsWith(400,
                     "<Error><Code>InvalidRequest</Code><Message>If-None-Match is not "
                     "supported</Message></Error>");
  S3SyncBackend device(quickHttp(), settingsOf(store));
  EXPECT_THROW((void)device.write(payload("x"), std::nullopt), SyncBackendException);
  EXPECT_FALSE(device.atomicWrites());
}

}  // namespace
}  // namespace tolvara
