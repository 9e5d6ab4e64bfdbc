// The browser bridge over real loopback connections: the test plays the extension, web pages
// and other local programs, and attacks it the way they could.
#include "platform/bridge_server.h"
#include "support/local_server.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "storage/in_memory_secret_store.h"
#include "support/manual_clock.h"
#include "support/wait_until.h"
#include "util/ascii.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::freePort;
using testing_support::waitUntil;

const Timestamp kStart = *parseTimestamp("2026-03-01T09:00:00Z");

// A connected socket that gives up reading after five seconds.
int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval wait{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes (or five quiet seconds pass).
std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Whether the server closed the connection before the client's five seconds of reading ran out.
bool closedByServer(int fd) {
  char buffer[256];
  for (;;) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) continue;
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// A connection the test holds open and reads without blocking, so that the bridge is served from
// this thread meanwhile.
struct HeldConnection {
  int fd = -1;
  std::string received;
  HeldConnection() = default;
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;
  ~HeldConnection() { close(); }

  [[nodiscard]] bool open() const { return fd >= 0; }
  // Connects and sends `bytes`. The bridge lets one connection wait to be accepted: the kernel
  // completes this one at once only when no other waits.
  void send(int port, const std::string& bytes) {
    received.clear();
    fd = connectTo(port);
    ASSERT_GE(fd, 0);
    if (!bytes.empty()) {
      ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(bytes.size()));
    }
  }
  // Reads what has come; true once the bridge has closed the connection.
  bool poll() {
    char buffer[4096];
    for (;;) {
      const auto n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Runs blocking client work on a thread while this one serves the bridge.
template <typename F>
auto offThread(F work) {
  auto future = std::async(std::launch::async, std::move(work));
  EXPECT_TRUE(waitUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, 20000));
  return future.get();
}

struct Answer {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  [[nodiscard]] Json json() const { return Json::parse(body); }
  [[nodiscard]] std::string error() const { return json().value("error", ""); }
};

class BridgeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = freePort();
    options.ports = {port};
    options.clock = clock.clock();
    options.launcher = BrowserLauncher{
        .list = [this] { return installed; },
        .open = [](const std::string&, const std::string&) { return true; },
        .exists = [](const std::string&) { return false; },
    };
    options.log = Logger("bridge", [this](LogLevel, std::string_view, std::string_view message,
                                          const std::exception*) { logged.emplace_back(message); });
    options.idleTimeout = 2s;
    options.requestTimeout = 500ms;
    options.maxConnections = 4;
    options.pairingGuessInterval = 0ms;
    fs::create_directories(media);
    write(media / "m1.png", "bytes of m1");
  }
  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void TearDown() override {
    if (bridge) bridge->dispose();
  }

  IoBrowserBridge& start() {
    bridge = std::make_unique<IoBrowserBridge>(store, media, options);
    bridge->addListener({.result = [this](const BrowserFillResult& r) { results.push_back(r); },
                         .served = [this](const std::string& id) { served.push_back(id); }});
    bridge->start();
    EXPECT_EQ(bridge->status(), (BrowserBridgeStatus{BrowserBridgeState::listening, port}));
    // The stored pairings are read off the UI thread; pairing waits for them.
    EXPECT_TRUE(waitUntil([&] { return bridge->browsers().loaded() || !logged.empty(); }));
    return *bridge;
  }

  // One request as the extension makes it (its Origin, the bridge's Host).
  Answer call(const std::string& method, const std::string& path, const std::string& body = {},
              httplib::Headers headers = {{"Origin", "chrome-extension://abcdefgh"}}) {
    const int p = port;
    return offThread([=] {
      httplib::Client client("127.0.0.1", p);
      client.set_read_timeout(5, 0);
      Answer answer;
      httplib::Result result = method == "GET"
                                   ? client.Get(path, headers)
                                   : client.Post(path, headers, body, "application/json");
      if (!result) return answer;
      answer.status = result->status;
      answer.body = result->body;
      answer.headers = result->headers;
      return answer;
    });
  }
  Answer authorized(const std::string& method, const std::string& path,
                    const std::string& body = {}) {
    return call(method, path, body,
                {{"Origin", "chrome-extension://abcdefgh"}, {"Authorization", "bearer " + token}});
  }
  // A request written byte for byte.
  std::string raw(const std::string& request) {
    const int p = port;
    return offThread([=] {
      const int fd = connectTo(p);
      if (fd < 0) return std::string();
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      std::string answer = readAll(fd);
      ::close(fd);
      return answer;
    });
  }
  // Sends a pairing code, as the extension unless other headers are given.
  Answer pairWith(const std::string& code,
                  httplib::Headers headers = {{"Origin", "chrome-extension://abcdefgh"}}) {
    return call("POST", "/v1/pair", Json{{"code", code}}.dump(), std::move(headers));
  }
  std::string pairBrowser(const std::string& label = "Chrome") {
    const auto code = bridge->startPairing();
    const Answer answer =
        call("POST", "/v1/pair", Json{{"code", code->code}, {"browser", label}}.dump());
    EXPECT_EQ(answer.status, 200) << answer.body;
    token = answer.json().value("token", "");
    return token;
  }
  BrowserJobRequest jobRequest() {
    MediaAttachment photo;
    photo.id = "m1";
    photo.path = (media / "m1.png").string();
    photo.mimeType = "image/png";
    photo.sizeBytes = 11;
    return BrowserJobRequest{.automaticPosting = false,
                             .quickPost = false,
                             .page = "https://www.tumblr.com/new/text",
                             .hosts = browserJobHosts("https://www.tumblr.com/new/text", "tumblr"),
                             .platformId = "tumblr",
                             .networkName = "Tumblr",
                             .text = "Hello",
                             .steps = "1. Press **Post**",
                             .media = {photo}};
  }

  QTemporaryDir data;
  fs::path media = fs::path(data.path().toStdString()) / "media";
  int port = 0;
  IoBrowserBridgeOptions options;
  testing::ManualClock clock{kStart};
  std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
  std::vector<InstalledBrowser> installed{};
  std::vector<std::string> logged;
  std::unique_ptr<IoBrowserBridge> bridge;
  std::vector<BrowserFillResult> results;
  std::vector<std::string> served;
  std::string token;
};

// The workspace, and with it the bridge, is made on a worker; the bridge must still serve from
// the UI thread's event loop.
TEST_F(BridgeServerTest, ABridgeMadeOnAWorkerServesFromTheUiThread) {
  std::thread maker([this] { bridge = std::make_unique<IoBrowserBridge>(store, media, options); });
  maker.join();
  EXPECT_EQ(bridge->thread(), QCoreApplication::instance()->thread());
  bridge->start();
  EXPECT_EQ(call("GET", "/v1/hello").status, 200);
}

TEST_F(BridgeServerTest, HelloAnswersWithTheAppAndSafeHeaders) {
  start();
  const Answer answer = call("GET", "/v1/hello", {}, {});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"app":"TOLVARA","version":"1.4.4","protocol":1,"paired":false})");
  EXPECT_EQ(answer.headers.find("content-type")->second, "application/json; charset=utf-8");
  EXPECT_EQ(answer.headers.find("cache-control")->second, "no-store");
  EXPECT_EQ(answer.headers.find("x-content-type-options")->second, "nosniff");
  EXPECT_EQ(call("POST", "/v1/hello").error(), "Use GET.");
  EXPECT_EQ(call("GET", "/v1/pair").error(), "Use POST.");
}

TEST_F(BridgeServerTest, RefusesForeignHostsAndOrigins) {
  start();
  const std::string p = std::to_string(port);
  const std::string other = std::to_string(port == 52772 ? 52773 : 52772);
  struct Case {
    std::string headers;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Host: 127.0.0.1:" + p + "\r\n", 200, ""},
      {"Host: LOCALHOST:" + p + " \r\nOrigin: moz-extension://x\r\n", 200, ""},
      {"Host: 127.0.0.1:" + p + "\r\nOrigin: safari-web-extension://x\r\n", 200, ""},
      // DNS rebinding: a web page's own name resolved to 127.0.0.1.
      {"Host: evil.example:" + p + "\r\n", 403, "Wrong Host header."},
      {"Host: 127.0.0.1:" + other + "\r\n", 403, "Wrong Host header."},
      {"Host: 127.0.0.1\r\n", 403, "Wrong Host header."},
      {"", 403, "Wrong Host header."},
      {"Host: 127.0.0.1:" + p + "\r\nHost: 127.0.0.1:" + p + "\r\n", 403, "Wrong Host header."},
      {"Host: 127.0.0.1:" + p + "\r\nOrigin: https://evil.example\r\n", 403,
       "Only the TOLVARA browser extension can use this."},
      {"Host: 127.0.0.1:" + p + "\r\nOrigin: null\r\n", 403,
       "Only the TOLVARA browser extension can use this."},
      {"Host: 127.0.0.1:" + p + "\r\nOrigin: chrome-extension://a\r\nOrigin: https://evil\r\n", 403,
       "Only the TOLVARA browser extension can use this."},
  };
  for (const auto& c : cases) {
    const std::string answer =
        raw("GET /v1/hello HTTP/1.1\r\n" + c.headers + "Connection: close\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.headers;
    if (!c.error.empty()) {
      EXPECT_NE(answer.find(R"({"error":")" + c.error + "\"}"), std::string::npos) << c.headers;
    }
  }
}

TEST_F(BridgeServerTest, PairsOnlyWithTheCodeTheUserWasShown) {
  start();
  EXPECT_EQ(pairWith("00000000").status, 403);  // no code is shown
  auto code = bridge->startPairing();
  ASSERT_TRUE(code);
  EXPECT_TRUE(std::all_of(code->code.begin(), code->code.end(), isAsciiDigit));
  EXPECT_EQ(code->code.size(), 8u);
  EXPECT_EQ(code->expiresAt, kStart + 5min);
  const std::string wrong = code->code == "11111111" ? "22222222" : "11111111";
  // Wrong codes, however many and from whichever Origin, leave the code shown.
  for (int i = 0; i < 60; ++i) {
    const Answer answer =
        pairWith(wrong, {{"Origin", "chrome-extension://guesser" + std::to_string(i)}});
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.error(), "That code is wrong or has expired. Make a new one in TOLVARA.");
  }
  EXPECT_TRUE(bridge->pairing());
  // Six digits of an eight-digit code are not it, nor is the code with a digit more.
  EXPECT_EQ(pairWith(code->code.substr(2)).status, 403);
  EXPECT_EQ(pairWith(code->code + "0").status, 403);
  EXPECT_EQ(pairWith(code->code).status, 200);
  EXPECT_FALSE(bridge->pairing());
  EXPECT_EQ(pairWith(code->code).status, 403);  // used up

  // A code sent as a number is read with its leading zeros.
  code = bridge->startPairing();
  const Answer number =
      call("POST", "/v1/pair", R"({"code":)" + std::to_string(std::stoull(code->code)) + "}");
  EXPECT_EQ(number.status, 200) << code->code;

  code = bridge->startPairing();
  clock.advance(5min);
  EXPECT_EQ(pairWith(code->code).status, 403);
  EXPECT_FALSE(bridge->pairing());
  EXPECT_EQ(bridge->paired().size(), 2u);
  EXPECT_TRUE(logged.empty());
}

// Any local program can send codes as fast as it likes, under any Origin, the extension's own
// among them. Its codes are looked at one per interval, in line with everyone else's, so the code
// the user types in the extension is looked at in its turn and pairs.
TEST_F(BridgeServerTest, AFloodOfCodesUnderAnyOriginLeavesTheExtensionsCode) {
  options.pairingGuessInterval = 20ms;
  options.maxConnections = 8;
  start();
  const auto code = bridge->startPairing();
  const std::string wrong = code->code == "00000000" ? "00000001" : "00000000";
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::atomic<int> unexpected{0};
  std::mutex timesMutex;
  std::vector<std::chrono::steady_clock::time_point> times;
  std::vector<std::future<void>> flood;
  const auto began = std::chrono::steady_clock::now();
  for (int sender = 0; sender < 3; ++sender) {
    flood.push_back(std::async(std::launch::async, [&, sender, p = port] {
      for (int i = 0; !stop; ++i) {
        // A new Origin per code, and every other code the extension's own.
        const std::string origin =
            i % 2 ? "chrome-extension://abcdefgh"
                  : "chrome-extension://g" + std::to_string(sender) + "-" + std::to_string(i);
        httplib::Client client("127.0.0.1", p);
        client.set_read_timeout(5, 0);
        const auto result = client.Post("/v1/pair", {{"Origin", origin}},
                                        Json{{"code", wrong}}.dump(), "application/json");
        // While every slot is held, a sender whose request has not come in a while after it
        // connected is pushed out as a slow client: on a busy machine that is a flooding sender
        // now and then, and it only sends again.
        if (!result) continue;
        if (result->status != 403) {
          ++unexpected;
          continue;
        }
        std::lock_guard lock(timesMutex);
        times.push_back(std::chrono::steady_clock::now());
        ++answered;
      }
    }));
  }
  // More wrong codes than any count of wrong codes per code would allow.
  ASSERT_TRUE(waitUntil([&] { return answered >= 60; }, 20000));
  EXPECT_TRUE(bridge->pairing());
  const Answer user =
      call("POST", "/v1/pair", Json{{"code", code->code}, {"browser", "Chrome"}}.dump());
  const int duringFlood = answered;
  stop = true;
  const bool floodEnded = waitUntil([&] {
    return std::all_of(flood.begin(), flood.end(),
                       [](auto& f) { return f.wait_for(0s) == std::future_status::ready; });
  });
  ASSERT_TRUE(floodEnded);
  EXPECT_EQ(user.status, 200) << user.body;
  EXPECT_EQ(bridge->paired().size(), 1u);
  EXPECT_EQ(unexpected, 0);
  // The flood ran on while the user's code waited its turn, and was looked at no faster than
  // one code per interval.
  EXPECT_GE(duringFlood, 60);
  std::lock_guard lock(timesMutex);
  ASSERT_GE(times.size(), 60u);
  EXPECT_GE(*std::max_element(times.begin(), times.end()) - began,
            20ms * static_cast<int>(times.size() - 1));
}

// A local program keeps a code in line on every slot the bridge has. Once the line holds as many
// codes as there are slots, the user's code comes, and then one more connection. Codes in line
// hold no slot, so neither newcomer pushes a code out of the line: the user's code waits its
// turn and pairs. The test alone sends, one connection at a time once the bridge has taken the
// last (it accepts one waiting connection at a time), so it knows what is in line when each
// newcomer arrives; and the interval is long enough that nothing in line is looked at meanwhile.
TEST_F(BridgeServerTest, AFloodHoldingEverySlotWithCodesInLineLeavesTheExtensionsCode) {
  options.pairingGuessInterval = 3s;
  start();
  const auto code = bridge->startPairing();
  const std::string wrong = code->code == "00000000" ? "00000001" : "00000000";
  const auto pairing = [p = port](const std::string& body) {
    return "POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) +
           "\r\nOrigin: chrome-extension://abcdefgh\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string flooding = pairing(Json{{"code", wrong}}.dump());
  // The first code is looked at at once; the next one only an interval later.
  HeldConnection first;
  first.send(port, flooding);
  ASSERT_TRUE(waitUntil([&] { return first.poll(); }));
  EXPECT_TRUE(first.received.starts_with("HTTP/1.1 403 ")) << first.received;

  std::vector<HeldConnection> flood(options.maxConnections);
  int unanswered = 0;  // flooding connections closed without an answer: pushed out of the line
  std::vector<std::string> unexpected;  // answers to flooding codes other than "wrong code"
  const auto openFlood = [&] {
    return static_cast<std::size_t>(
        std::count_if(flood.begin(), flood.end(), [](const auto& c) { return c.open(); }));
  };
  // Notes the flooding connections the bridge closed, and sends a code on a new one once the
  // bridge has every code sent so far in line.
  const auto keepFlooding = [&](bool refill) {
    for (HeldConnection& connection : flood) {
      if (!connection.open() || !connection.poll()) continue;
      if (connection.received.empty()) {
        ++unanswered;
      } else if (!connection.received.starts_with("HTTP/1.1 403 ")) {
        unexpected.push_back(connection.received);
      }
      connection.close();
    }
    if (!refill || bridge->codesWaiting() != openFlood()) return;
    const auto closed =
        std::find_if(flood.begin(), flood.end(), [](const auto& c) { return !c.open(); });
    if (closed != flood.end()) closed->send(port, flooding);
  };
  ASSERT_TRUE(waitUntil([&] {
    keepFlooding(true);
    return openFlood() == options.maxConnections &&
           bridge->codesWaiting() >= options.maxConnections;
  }));

  HeldConnection user;
  user.send(port, pairing(Json{{"code", code->code}, {"browser", "Chrome"}}.dump()));
  ASSERT_TRUE(waitUntil([&] {
    keepFlooding(false);
    return bridge->codesWaiting() == openFlood() + 1 || unanswered > 0;
  }));
  HeldConnection another;
  another.send(port, "GET /v1/hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] {
    keepFlooding(false);
    return another.poll();
  }));
  EXPECT_TRUE(another.received.starts_with("HTTP/1.1 200 ")) << another.received;
  EXPECT_EQ(unanswered, 0) << "flooding codes in line were pushed out";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  // The flood goes: codes whose connection is gone take no turn, so the user's is looked at next.
  for (HeldConnection& connection : flood) connection.close();
  ASSERT_TRUE(waitUntil([&] { return user.poll(); }));
  EXPECT_TRUE(user.received.starts_with("HTTP/1.1 200 ")) << "answered: " << user.received;
  EXPECT_EQ(bridge->paired().size(), 1u);
}

// A code sent while the line is full is answered at once that TOLVARA is busy; the codes in
// line stay there, each to be looked at in its turn.
TEST_F(BridgeServerTest, ACodeSentWhileTheLineIsFullIsAnsweredThatTOLVARAIsBusy) {
  options.pairingGuessInterval = 60s;  // nothing in line is looked at during the test
  options.maxWaitingCodes = 2;
  start();
  const auto code = bridge->startPairing();
  const std::string wrong = code->code == "00000000" ? "00000001" : "00000000";
  const std::string body = Json{{"code", wrong}}.dump();
  const std::string request = "POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                              body;
  // The first code is looked at at once; the next two wait, one interval after another. The
  // bridge accepts while this thread serves it.
  const std::vector<int> senders = offThread([p = port, request] {
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
      fds.push_back(connectTo(p));
      if (fds.back() >= 0) ::send(fds.back(), request.data(), request.size(), MSG_NOSIGNAL);
    }
    return fds;
  });
  ASSERT_TRUE(std::all_of(senders.begin(), senders.end(), [](int fd) { return fd >= 0; }));
  ASSERT_TRUE(waitUntil([&] { return bridge->codesWaiting() == 2; }, 20000));
  const Answer full = pairWith(code->code);
  EXPECT_EQ(full.status, 503) << full.body;
  EXPECT_EQ(full.error(),
            "TOLVARA has too many pairing codes to look at just now, so try again in a moment.");
  EXPECT_EQ(bridge->codesWaiting(), 2u) << "a code in line was pushed out";
  EXPECT_TRUE(bridge->pairing());
  EXPECT_TRUE(bridge->paired().empty());
  for (const int fd : senders) ::close(fd);
}

TEST_F(BridgeServerTest, AConnectionIsClosedAfterThreeWrongCodes) {
  start();
  bridge->startPairing();
  const std::string body = R"({"code":"abcdef"})";
  const std::string guess = "POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                            body;
  const std::string answers = raw(guess + guess + guess + guess);
  std::size_t count = 0;
  for (auto at = answers.find("HTTP/1.1 403 "); at != std::string::npos;
       at = answers.find("HTTP/1.1 403 ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u) << answers;
  EXPECT_NE(answers.find("connection: close"), std::string::npos);
  EXPECT_TRUE(bridge->pairing());
}

TEST_F(BridgeServerTest, APairedBrowserGetsItsOwnTokenKeptInTheSecretStore) {
  installed = {{"/apps/google-chrome.desktop", "Google Chrome"}};
  start();
  const auto code = bridge->startPairing();
  // The extension may send the code as a number: leading zeros are put back.
  const std::uint64_t number = std::stoull(code->code);
  const Answer answer = call(
      "POST", "/v1/pair",
      Json{{"code", number}, {"browser", "  Chrome\n\x01  on\tthe   desk " + std::string(50, 'x')}}
          .dump());
  ASSERT_EQ(answer.status, 200) << answer.body;
  token = answer.json()["token"];
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  EXPECT_FALSE(bridge->pairing());
  ASSERT_EQ(bridge->paired().size(), 1u);
  const PairedBrowser paired = bridge->paired()[0];
  EXPECT_EQ(paired.label, "Chrome on the desk " + std::string(21, 'x'));
  EXPECT_EQ(paired.token, token);
  EXPECT_EQ(paired.app, "/apps/google-chrome.desktop");  // guessed from the label
  EXPECT_TRUE(bridge->canFill());
  bridge->browsers().waitForSaves();
  const auto entry = store->read(kPairedBrowsersSecretId);
  ASSERT_TRUE(entry);
  EXPECT_EQ(readPairedBrowsers(entry->at("browsers")), bridge->paired());

  EXPECT_EQ(authorized("GET", "/v1/hello").json()["paired"], true);
  for (const std::string& header :
       std::vector<std::string>{"Bearer " + token, "bearer " + token + "x", "bearer",
                                "bearer  " + token + " extra", token}) {
    EXPECT_EQ(call("GET", "/v1/hello", {},
                   {{"Origin", "chrome-extension://a"}, {"Authorization", header}})
                  .json()["paired"],
              false)
        << header;
  }
  EXPECT_EQ(authorized("GET", "/v1/hello").json()["paired"], true);
  // A second pairing is another browser with another token.
  const std::string first = token;
  EXPECT_NE(pairBrowser("Firefox"), first);
  EXPECT_EQ(bridge->paired().size(), 2u);
  for (const auto& line : logged) EXPECT_EQ(line.find(first), std::string::npos);
}

TEST_F(BridgeServerTest, EverythingElseNeedsAPairedBrowser) {
  start();
  pairBrowser();
  const std::string paired = token;
  token = "forged-token-forged-token-forged-token-xxxx";
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"GET", "/v1/job?host=tumblr.com"},
                                                        {"GET", "/v1/job/j_0/media/0"},
                                                        {"POST", "/v1/job/j_0/result"},
                                                        {"POST", "/v1/unpair"},
                                                        {"GET", "/v1/nothing"}}) {
    EXPECT_EQ(call(method, path).error(), "Pair this browser in TOLVARA first.") << path;
    EXPECT_EQ(authorized(method, path).status, 401) << path;
  }
  token = paired;
  EXPECT_EQ(authorized("GET", "/v1/nothing").error(), "Not found.");
  EXPECT_EQ(authorized("GET", "/v1/job/a/b/c/d").error(), "Not found.");
  EXPECT_EQ(authorized("POST", "/v1/job").error(), "Use GET.");
  EXPECT_EQ(authorized("GET", "/v1/job/j_0/result").error(), "Use POST.");

  EXPECT_EQ(authorized("POST", "/v1/unpair").status, 204);
  EXPECT_TRUE(bridge->paired().empty());
  EXPECT_EQ(authorized("GET", "/v1/job?host=tumblr.com").status, 401);
}

TEST_F(BridgeServerTest, ServesTheJobOnlyOnItsHostsAndUntilItExpires) {
  start();
  pairBrowser();
  EXPECT_EQ(authorized("GET", "/v1/job?host=tumblr.com").status, 204);  // no job yet
  const auto job = bridge->createJob(jobRequest());
  ASSERT_TRUE(job);
  EXPECT_EQ(authorized("GET", "/v1/job").error(), "Add ?host=<location.host>.");
  EXPECT_EQ(authorized("GET", "/v1/job?host=evil.example").status, 204);
  EXPECT_TRUE(served.empty());
  const Answer answer = authorized("GET", "/v1/job?host=www.tumblr.com");
  ASSERT_EQ(answer.status, 200);
  const Json json = answer.json();
  EXPECT_EQ(json["id"], job->id);
  EXPECT_EQ(json["url"], "https://www.tumblr.com/new/text");
  EXPECT_EQ(json["steps"], Json::array({"Press **Post**"}));
  EXPECT_EQ(json["media"][0]["name"], "m1.png");
  EXPECT_EQ(json["autoPost"], false);
  EXPECT_EQ(json["preferred"], true);
  EXPECT_EQ(served, (std::vector<std::string>{job->id}));

  clock.advance(10min);
  EXPECT_EQ(authorized("GET", "/v1/job?host=tumblr.com").status, 204);
  const Answer late =
      authorized("POST", "/v1/job/" + job->id + "/result", R"({"status":"filled"})");
  EXPECT_EQ(late.status, 404);
  EXPECT_EQ(late.error(), "That hand-off has expired.");
  EXPECT_FALSE(bridge->currentJob());
}

TEST_F(BridgeServerTest, OnlyTheFirstPageOfThePreferredBrowserPostsAutomatically) {
  installed = {{"/apps/google-chrome.desktop", "Google Chrome"},
               {"/apps/firefox.desktop", "Firefox"}};
  start();
  const std::string chrome = pairBrowser("Chrome");
  const std::string firefox = pairBrowser("Firefox");
  auto request = jobRequest();
  request.automaticPosting = true;
  request.browserId = "/apps/google-chrome.desktop";
  const auto job = bridge->createJob(request);
  const auto fetch = [&](const std::string& who, const std::string& page) {
    token = who;
    return authorized("GET", "/v1/job?host=tumblr.com&page=" + page).json();
  };
  EXPECT_EQ(fetch(firefox, "firefoxpage1")["autoPost"], false);
  EXPECT_EQ(fetch(firefox, "firefoxpage1")["preferred"], false);
  EXPECT_EQ(fetch(chrome, "short")["autoPost"], false);  // not a page id: claims nothing
  EXPECT_EQ(fetch(chrome, "chromepage-1")["autoPost"], true);
  EXPECT_EQ(fetch(chrome, "chromepage-2")["autoPost"], false);
  EXPECT_EQ(fetch(chrome, "chromepage-1")["autoPost"], true);

  token = chrome;
  EXPECT_EQ(authorized("POST", "/v1/job/" + job->id + "/result",
                       R"({"status":"partial","automatic":"stopped","page":"chromepage-2"})")
                .status,
            204);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].automatic, BrowserAutomaticState::otherPage);
  EXPECT_EQ(results[0].page, "tumblr.com");

  bridge->endAutomaticPosting(job->id);
  EXPECT_EQ(fetch(chrome, "chromepage-1")["autoPost"], false);
}

TEST_F(BridgeServerTest, ServesTheJobsFilesToPairedBrowsersOnly) {
  start();
  pairBrowser();
  auto request = jobRequest();
  MediaAttachment odd;
  odd.id = "m2";
  odd.path = "m2";  // a path of the media folder
  odd.mimeType = "image/png\r\nSet-Cookie: x=1";
  write(media / "m2", "bytes of m2");
  MediaAttachment broken;
  broken.id = "broken";
  broken.path = (media / "broken.jpg").string();  // gone since
  broken.mimeType = "image/jpeg";
  request.media.push_back(odd);
  request.media.push_back(broken);
  const auto job = bridge->createJob(request);
  const std::string base = "/v1/job/" + job->id + "/media/";

  const Answer photo = authorized("GET", base + "0");
  EXPECT_EQ(photo.status, 200);
  EXPECT_EQ(photo.body, "bytes of m1");
  EXPECT_EQ(photo.headers.find("content-type")->second, "image/png");
  const Answer injected = authorized("GET", base + "1");
  EXPECT_EQ(injected.body, "bytes of m2");
  EXPECT_EQ(injected.headers.find("content-type")->second, "application/octet-stream");
  EXPECT_EQ(injected.headers.count("set-cookie"), 0u);
  const Answer unreadable = authorized("GET", base + "2");
  EXPECT_EQ(unreadable.status, 500);
  EXPECT_EQ(unreadable.error(), "TOLVARA could not read broken.jpg.");
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "Browser bridge: could not read broken.jpg: No such file or directory"}));
  EXPECT_EQ(served.size(), 2u);

  for (const std::string& path : std::vector<std::string>{base + "3", base + "-1", base + "00000",
                                                          base + "x", "/v1/job/j_other/media/0"}) {
    const Answer missing = authorized("GET", path);
    EXPECT_EQ(missing.status, 404) << path;
    EXPECT_EQ(missing.error(), "There is no such file (the hand-off may have expired).") << path;
  }
  token.clear();
  EXPECT_EQ(call("GET", base + "0").status, 401);
}

// A crafted post may name any path: only ordinary files inside the media folder are served, and
// anything else is refused at once, leaving the connection free for its next request.
TEST_F(BridgeServerTest, ServesOnlyOrdinaryFilesOfTheMediaFolder) {
  const fs::path outside = fs::path(data.path().toStdString()) / "secret.txt";
  write(outside, "not for the extension");
  write(media / "inside.png", "ordinary");
  ASSERT_EQ(::mkfifo((media / "pipe.mp4").c_str(), 0600), 0);
  fs::create_symlink(outside, media / "link.png");
  fs::create_symlink(media / "inside.png", media / "alias.png");
  fs::create_directory(media / "folder.png");
  struct Case {
    std::string name;
    fs::path path;
    int status;
    std::string reason;  // of the log line
  };
  const std::vector<Case> cases = {
      {"pipe.mp4", media / "pipe.mp4", 403, "it is not a regular file"},
      {"link.png", media / "link.png", 403, "it is outside the media folder"},
      {"up.txt", media / ".." / "secret.txt", 403, "its path climbs out of its folder"},
      {"round.png", media / "folder.png" / ".." / "inside.png", 403,
       "its path climbs out of its folder"},
      {"secret.txt", outside, 403, "it is outside the media folder"},
      {"folder.png", media / "folder.png", 403, "it is not a regular file"},
      {"alias.png", media / "alias.png", 200, ""},  // a link that stays inside
  };
  start();
  pairBrowser();
  auto request = jobRequest();
  request.media.clear();
  for (const auto& c : cases) {
    MediaAttachment file;
    file.id = c.name;
    file.fileName = c.name;
    file.path = c.path.string();
    file.mimeType = "image/png";
    request.media.push_back(file);
  }
  const auto job = bridge->createJob(request);
  const std::string head = " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nAuthorization: bearer " + token + "\r\n";
  // More files than the bridge has connections: none of them may hold on to one.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string answer = raw("GET /v1/job/" + job->id + "/media/" + std::to_string(i) + head +
                                   "\r\n" + "GET /v1/hello" + head + "Connection: close\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.name;
    if (c.status == 403) {
      EXPECT_NE(answer.find(R"({"error":"TOLVARA only hands off ordinary files from its media )"
                            R"(folder."})"),
                std::string::npos)
          << c.name;
      EXPECT_NE(std::find(logged.begin(), logged.end(),
                          "Browser bridge: refused " + c.name + ": " + c.reason),
                logged.end())
          << c.name;
    } else {
      EXPECT_NE(answer.find("\r\n\r\nordinaryHTTP/1.1 200 "), std::string::npos) << answer;
    }
    EXPECT_NE(answer.find(R"("paired":true)"), std::string::npos) << c.name;
  }
  for (const auto& line : logged) EXPECT_EQ(line.find("not for the extension"), std::string::npos);
}

// A local program that sends request after request and never reads the answers cannot make them
// pile up: the bridge answers one request at a time, only once the last answer was taken, and
// drops the client when its unanswered requests pass what one request may be.
TEST_F(BridgeServerTest, AClientThatNeverReadsItsAnswersIsDropped) {
  start();
  const std::string hello =
      "GET /v1/hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  std::string burst;
  while (burst.size() < 64 * 1024) burst += hello;
  constexpr std::size_t kFlood = 16u << 20;  // about 70 MB of answers
  std::atomic<bool> done{false};
  auto flood = std::async(std::launch::async, [&, p = port] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(p));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::size_t sent = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      while (sent < kFlood) {
        const auto n = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
    done = true;
    return sent;
  });
  std::size_t most = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        most = std::max(most, bridge->heldBytes());
        return done.load();
      },
      60000));
  EXPECT_LT(flood.get(), kFlood);
  EXPECT_LE(most, 256u * 1024) << "held at most " << most << " bytes";
  EXPECT_TRUE(waitUntil([&] { return bridge->heldBytes() == 0; }));
  EXPECT_EQ(call("GET", "/v1/hello").status, 200);
}

// A large file goes out a chunk at a time, as fast as the client takes it: what the bridge holds
// stays at a few chunks however large the file, and a client that stops taking it is dropped.
TEST_F(BridgeServerTest, StreamsALargeFileHoldingOnlyAFewChunks) {
  constexpr std::int64_t kSize = 16 << 20;
  const fs::path video = media / "clip.mp4";
  {
    // Sparse: it takes almost nothing on disk. A mark every megabyte shows the order of the bytes.
    const int fd = ::open(video.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    for (std::int64_t at = 0; at < kSize; at += 1 << 20) {
      const std::string mark = "@" + std::to_string(at);
      ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), at), static_cast<ssize_t>(mark.size()));
    }
    ::close(fd);
  }
  // Long enough for a loaded machine to let the client come back after its pause.
  options.requestTimeout = 2s;
  start();
  pairBrowser();
  auto request = jobRequest();
  MediaAttachment clip;
  clip.id = "clip";
  clip.path = video.string();
  clip.mimeType = "video/mp4";
  clip.sizeBytes = kSize;
  request.media = {clip};
  const auto job = bridge->createJob(request);
  const std::string get = "GET /v1/job/" + job->id +
                          "/media/0 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nAuthorization: bearer " + token + "\r\nConnection: close\r\n\r\n";
  std::promise<void> go;
  auto client = std::async(std::launch::async, [&, p = port, started = go.get_future()] {
    const int fd = connectTo(p);
    ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    started.wait();
    std::string answer = readAll(fd);
    ::close(fd);
    return answer;
  });
  std::size_t most = 0;
  // The client takes nothing yet: the bridge fills the socket and then waits.
  const auto until = std::chrono::steady_clock::now() + 100ms;
  (void)waitUntil([&] {
    most = std::max(most, bridge->heldBytes());
    return std::chrono::steady_clock::now() > until;
  });
  go.set_value();
  ASSERT_TRUE(waitUntil(
      [&] {
        most = std::max(most, bridge->heldBytes());
        return client.wait_for(0s) == std::future_status::ready;
      },
      60000));
  const std::string answer = client.get();
  const auto body = answer.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 "));
  EXPECT_NE(answer.find("content-length: " + std::to_string(kSize)), std::string::npos);
  EXPECT_NE(answer.find("content-type: video/mp4"), std::string::npos);
  ASSERT_EQ(static_cast<std::int64_t>(answer.size() - body - 4), kSize);
  for (std::int64_t at = 0; at < kSize; at += 1 << 20) {
    const std::string mark = "@" + std::to_string(at);
    EXPECT_EQ(answer.compare(body + 4 + static_cast<std::size_t>(at), mark.size(), mark), 0) << at;
  }
  EXPECT_LE(most, 3 * kBridgeFileChunk) << "held at most " << most << " bytes";
  EXPECT_EQ(served, (std::vector<std::string>{job->id}));

  // A client that asks for the file and never takes it loses its connection after the request
  // time.
  const int stalled = offThread([&, p = port] {
    const int fd = connectTo(p);
    ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    return fd;
  });
  ASSERT_TRUE(waitUntil([&] { return bridge->heldBytes() > 0; }));
  EXPECT_TRUE(waitUntil([&] { return bridge->heldBytes() == 0; }));
  ::close(stalled);
  EXPECT_EQ(served.size(), 1u);
}

// Publish runs ask from their own threads whether the extension can fill pages; they read a
// snapshot the UI thread replaces whole, never the list it is changing.
TEST_F(BridgeServerTest, OtherThreadsReadWhetherItCanFillFromASnapshot) {
  start();
  EXPECT_EQ(bridge->snapshot(), (BrowserBridgeSnapshot{true, 0}));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<int> filled{0};
  std::thread reader([&] {
    while (!stop) {
      if (bridge->canFill()) ++filled;
      ++reads;
    }
  });
  for (int i = 0; i < 3; ++i) {
    pairBrowser();
    EXPECT_EQ(bridge->snapshot(), (BrowserBridgeSnapshot{true, 1}));
    EXPECT_TRUE(bridge->canFill());
    EXPECT_EQ(authorized("POST", "/v1/unpair").status, 204);
    EXPECT_EQ(bridge->snapshot(), (BrowserBridgeSnapshot{true, 0}));
  }
  pairBrowser();
  bridge->stop();
  EXPECT_EQ(bridge->snapshot(), (BrowserBridgeSnapshot{false, 1}));
  EXPECT_FALSE(bridge->canFill());
  bridge->start();
  EXPECT_TRUE(bridge->canFill());
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_GT(filled.load(), 0);
}

// A keychain locked at start: the stored pairings are read off the UI thread, pairing is refused
// until they could be read (a pairing would otherwise be saved over them), and the list is read
// again, so the browsers paired before count once the keychain answers.
TEST_F(BridgeServerTest, PairingWaitsUntilTheStoredPairingsCouldBeRead) {
  class LockedStore : public InMemorySecretStore {
   public:
    std::optional<SecretMap> read(const std::string& id) override {
      onUiThread = onUiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
      if (locked) throw std::runtime_error("the keyring is locked");
      return InMemorySecretStore::read(id);
    }
    std::atomic<bool> locked{true};
    std::atomic<bool> onUiThread{false};
  };
  auto locked = std::make_shared<LockedStore>();
  locked->write(kPairedBrowsersSecretId,
                pairedBrowsersEntry({{"Old", "old-token", kStart, kStart, std::nullopt, {}}}));
  store = locked;
  start();
  ASSERT_TRUE(waitUntil([&] { return !logged.empty(); }));
  EXPECT_EQ(logged[0], "Browser bridge: could not read the paired browsers: the keyring is locked");
  const auto code = bridge->startPairing();
  const Answer refused = call("POST", "/v1/pair", Json{{"code", code->code}}.dump());
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.error(),
            "TOLVARA could not read its paired browsers yet, so try pairing again in a moment.");
  EXPECT_TRUE(bridge->pairing());  // the code stays valid
  bridge->browsers().waitForSaves();
  EXPECT_EQ(
      readPairedBrowsers(locked->InMemorySecretStore::read(kPairedBrowsersSecretId)->at("browsers"))
          .size(),
      1u);

  locked->locked = false;
  (void)call("POST", "/v1/pair", Json{{"code", code->code}}.dump());  // asks for another read
  ASSERT_TRUE(waitUntil([&] { return bridge->browsers().loaded(); }));
  EXPECT_EQ(call("POST", "/v1/pair", Json{{"code", code->code}, {"browser", "New"}}.dump()).status,
            200);
  bridge->browsers().waitForSaves();
  std::vector<std::string> labels;
  for (const auto& b : readPairedBrowsers(
           locked->InMemorySecretStore::read(kPairedBrowsersSecretId)->at("browsers"))) {
    labels.push_back(b.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Old", "New"}));
  EXPECT_FALSE(locked->onUiThread.load());
  token = "old-token";
  EXPECT_EQ(authorized("GET", "/v1/hello").json()["paired"], true);
}

// Starting a browser's program may take seconds: the UI thread goes on and hears the outcome later.
TEST_F(BridgeServerTest, OpensPagesInABrowserWithoutWaitingForIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> launchedOnUiThread{false};
  options.launcher->open = [&, released](const std::string&, const std::string&) {
    launchedOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    released.wait();
    return true;
  };
  start();
  std::optional<bool> opened;
  bool answeredOnUiThread = false;
  bridge->openInBrowser("/apps/chromium.desktop", "https://www.tumblr.com/new", [&](bool ok) {
    opened = ok;
    answeredOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  EXPECT_FALSE(opened);
  release.set_value();
  ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
  EXPECT_TRUE(*opened);
  EXPECT_TRUE(answeredOnUiThread);
  EXPECT_FALSE(launchedOnUiThread.load());

  opened.reset();
  bridge->openInBrowser("/apps/chromium.desktop", "file:///etc/passwd",
                        [&](bool ok) { opened = ok; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
  EXPECT_FALSE(*opened);
}

TEST_F(BridgeServerTest, ReportsFilledPartlyFilledAndFailedResults) {
  start();
  pairBrowser();
  auto request = jobRequest();
  request.quickPost = true;
  const auto job = bridge->createJob(request);
  const std::string path = "/v1/job/" + job->id + "/result";
  EXPECT_EQ(authorized("POST", path, R"({"status":"done"})").error(),
            "status must be filled, partial or failed.");
  EXPECT_EQ(authorized("POST", path, "not json").status, 400);
  EXPECT_EQ(authorized("POST", path).status, 400);  // an empty body is an empty object
  EXPECT_EQ(authorized("POST", "/v1/job/j_other/result", R"({"status":"filled"})").status, 404);
  ASSERT_EQ(
      authorized("POST", path, R"({"status":"filled","text":true,"media":1500,"posted":"pressed"})")
          .status,
      204);
  ASSERT_EQ(
      authorized(
          "POST", path,
          Json{{"status", "partial"}, {"media", -3}, {"message", std::string(400, 'm')}}.dump())
          .status,
      204);
  ASSERT_EQ(authorized("POST", path, R"({"status":"failed","text":"yes"})").status, 204);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].status, BrowserFillStatus::filled);
  EXPECT_TRUE(results[0].text);
  EXPECT_EQ(results[0].media, 999);
  EXPECT_EQ(results[0].posted, BrowserPostState::pressed);
  EXPECT_EQ(results[0].page, "www.tumblr.com");  // the job's page: no browser fetched it
  EXPECT_EQ(results[1].status, BrowserFillStatus::partial);
  EXPECT_EQ(results[1].media, 0);
  EXPECT_EQ(results[1].message, std::string(300, 'm') + "\u2026");
  EXPECT_EQ(results[2].status, BrowserFillStatus::failed);
  EXPECT_FALSE(results[2].text);
  for (const auto& r : results) EXPECT_EQ(r.jobId, job->id);
}

TEST_F(BridgeServerTest, BoundsBodiesSlowClientsAndConnections) {
  options.idleTimeout = 20s;  // the held connections below stay until the test lets go
  start();
  pairBrowser();
  const auto job = bridge->createJob(jobRequest());
  const Answer large =
      authorized("POST", "/v1/job/" + job->id + "/result", std::string(70'000, ' '));
  EXPECT_EQ(large.status, 413);
  EXPECT_EQ(large.error(), "Too large.");
  // A stated length over the limit is refused before a byte of the body is read.
  const std::string declared =
      raw("POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
          "\r\nContent-Length: 999999999\r\n\r\n");
  EXPECT_TRUE(declared.starts_with("HTTP/1.1 413 ")) << declared;
  EXPECT_NE(declared.find("connection: close"), std::string::npos);
  EXPECT_TRUE(raw("POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nTransfer-Encoding: chunked\r\n\r\n")
                  .starts_with("HTTP/1.1 400 "));
  EXPECT_TRUE(raw("GARBAGE\r\n\r\n").starts_with("HTTP/1.1 400 "));

  // A client that trickles its request is cut off once the request time is up.
  const int p = port;
  auto slow = std::async(std::launch::async, [p] {
    const int fd = connectTo(p);
    ::send(fd, "GET /v1/hello HTTP/1.1\r\nHo", 26, MSG_NOSIGNAL);
    const std::string rest = readAll(fd);  // returns when the server closes
    ::close(fd);
    return rest;
  });
  ASSERT_TRUE(waitUntil([&] { return slow.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(slow.get(), "");

  // A connection that sends nothing has the request time, not the idle time, for its first
  // request: the server closes it long before the client stops listening.
  EXPECT_TRUE(offThread([p] {
    const int fd = connectTo(p);
    const bool closed = closedByServer(fd);
    ::close(fd);
    return closed;
  }));
  EXPECT_TRUE(waitUntil([&] { return call("GET", "/v1/hello", {}, {}).status == 200; }));
}

// A local program that holds every connection slot with requests it never finishes: each new
// connection takes the slot of the one that has waited longest for its request, so the extension
// is served while that runs.
TEST_F(BridgeServerTest, SlowClientsHoldingEverySlotLeaveRoomForTheExtension) {
  options.requestTimeout = 20s;  // the slow clients are not timed out while the test runs
  options.idleTimeout = 20s;
  start();
  const std::string partial = "GET /v1/hello HTTP/1.1\r\nHo";
  const std::vector<int> slow = offThread([p = port, partial] {
    std::vector<int> fds;
    for (int i = 0; i < 4; ++i) {
      fds.push_back(connectTo(p));
      ::send(fds.back(), partial.data(), partial.size(), MSG_NOSIGNAL);
    }
    return fds;
  });
  ASSERT_EQ(std::count(slow.begin(), slow.end(), -1), 0);
  // Every slot holds a request on its way.
  ASSERT_TRUE(waitUntil([&] { return bridge->heldBytes() == 4 * partial.size(); }));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(call("GET", "/v1/hello").status, 200) << i;
  // The extension's requests took their slots from the slow ones.
  const auto dropped = std::count_if(slow.begin(), slow.end(), [](int fd) {
    char byte;
    const auto n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  });
  EXPECT_GE(dropped, 1);
  for (const int fd : slow) ::close(fd);
}

TEST_F(BridgeServerTest, KeepsOneConnectionForSeveralRequests) {
  start();
  const std::string hello =
      "GET /v1/hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  const std::string last = "GET /v1/hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nConnection: close\r\n\r\n";
  const std::string answers = raw(hello + hello + last);
  std::size_t count = 0;
  for (auto at = answers.find("HTTP/1.1 200 "); at != std::string::npos;
       at = answers.find("HTTP/1.1 200 ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);

  // A kept connection that asks nothing more is closed after the idle time (2 s here); the
  // client itself would wait far longer than this test does.
  const int p = port;
  auto idle = std::async(std::launch::async, [p] {
    const int fd = connectTo(p);
    timeval wait{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::string rest = readAll(fd);  // returns when the server closes
    ::close(fd);
    return rest;
  });
  ASSERT_TRUE(waitUntil([&] { return idle.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(idle.get(), "");
}

TEST_F(BridgeServerTest, AnotherLocalProgramIsRefused) {
  start();
  pairBrowser();
  (void)bridge->createJob(jobRequest());
  // A local program that found the port, with and without pretending to be a web page.
  const QString script = QStringLiteral(
      "import http.client, sys\n"
      "for headers in ({}, {'Origin': 'https://evil.example'}, {'Authorization': 'bearer "
      "guess'}):\n"
      "  c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]), timeout=5)\n"
      "  c.request('GET', '/v1/job?host=tumblr.com', headers=headers)\n"
      "  r = c.getresponse()\n"
      "  print(r.status, r.read().decode())\n");
  QProcess probe;
  probe.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"), script, QString::number(port)});
  ASSERT_TRUE(waitUntil([&] { return probe.state() == QProcess::NotRunning; }));
  EXPECT_EQ(probe.readAllStandardOutput().toStdString(),
            "401 {\"error\":\"Pair this browser in TOLVARA first.\"}\n"
            "403 {\"error\":\"Only the TOLVARA browser extension can use this.\"}\n"
            "401 {\"error\":\"Pair this browser in TOLVARA first.\"}\n");
  EXPECT_TRUE(served.empty());
}

TEST_F(BridgeServerTest, TriesTheNextPortAndReportsBusyPorts) {
  const int taken = port;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(taken));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);

  const int next = freePort();
  options.ports = {taken, next};
  port = next;
  start();
  EXPECT_EQ(
      logged,
      (std::vector<std::string>{"Browser bridge: could not open " + std::to_string(taken) + " (" +
                                std::to_string(EADDRINUSE) + "); using " + std::to_string(next)}));
  bridge->stop();
  EXPECT_EQ(bridge->status(), BrowserBridgeStatus{});

  options.ports = {taken};
  bridge->dispose();
  bridge = std::make_unique<IoBrowserBridge>(store, fs::path(), options);
  bridge->start();
  EXPECT_EQ(bridge->status(), (BrowserBridgeStatus{BrowserBridgeState::portBusy, std::nullopt}));
  ::close(fd);
}

TEST_F(BridgeServerTest, StoppingClearsTheJobAndPairingAndClosesThePort) {
  start();
  pairBrowser();
  (void)bridge->createJob(jobRequest());
  (void)bridge->startPairing();
  bridge->stop();
  EXPECT_FALSE(bridge->running());
  EXPECT_FALSE(bridge->currentJob());
  EXPECT_FALSE(bridge->pairing());
  EXPECT_FALSE(bridge->canFill());
  EXPECT_EQ(call("GET", "/v1/hello").status, 0);  // nothing listens
  bridge->start();
  EXPECT_TRUE(bridge->canFill());  // the paired browser is still paired
  bridge->dispose();
  bridge->start();
  EXPECT_FALSE(bridge->running());
  EXPECT_FALSE(bridge->createJob(jobRequest()));
}

}  // namespace
}  // namespace tolvara
