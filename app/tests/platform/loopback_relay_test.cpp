// The loopback relay and the sign-in broker, with the test playing the browser over HTTP on
// 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "adapters/adapter_context.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "auth/oauth_exception.h"
#include "platform/app_auth_broker.h"
#include "platform/loopback_relay.h"
#include "support/fake_mastodon_server.h"
#include "support/local_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/wait_until.h"
#include "util/cancellation_signal.h"
#include "util/logger.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

std::string callbackAt(int port, const std::string& path = "/callback") {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

httplib::Result browse(int port, const std::string& method, const std::string& target) {
  httplib::Client client("127.0.0.1", port);
  client.set_follow_location(false);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  if (method == "HEAD") return client.Head(target);
  if (method == "POST") return client.Post(target, "x", "text/plain");
  return client.Get(target);
}

// Accepts the requests that carry this state.
RelayAcceptance stateIs(const std::string& state) {
  return [state](const QueryParameters& query) {
    return std::find(query.begin(), query.end(), std::make_pair(std::string("state"), state)) !=
           query.end();
  };
}

// A client that connects and then says nothing (or what a test gives it, byte for byte).
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes) { (void)::send(fd_, bytes.data(), bytes.size(), 0); }
  // Whether the relay has closed this connection, waiting up to `limit` for it.
  bool closedWithin(std::chrono::milliseconds limit) {
    pollfd watch{fd_, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(limit.count())) <= 0) return false;
    char byte = 0;
    return ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
  }
  // Everything the relay sends until it closes the connection.
  std::string answer() {
    std::string out;
    char buffer[4096];
    for (;;) {
      pollfd watch{fd_, POLLIN, 0};
      if (::poll(&watch, 1, 5000) <= 0) break;
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int fd_;
  bool connected_ = false;
};

class LoopbackRelayTest : public ::testing::Test {
 protected:
  std::unique_ptr<LoopbackRelay> startRelay(const std::string& path = "/callback") {
    return LoopbackRelay::start(*Url::parse(callbackAt(port, path)), "tolvara://callback");
  }
  int port = testing::freePort();
};

TEST_F(LoopbackRelayTest, RelaysTheQueryToTheCallbackAndKeepsTheRequest) {
  auto relay = startRelay();
  const auto answer = browse(port, "GET", "/callback?code=abc&state=xyz");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(answer->get_header_value("location"), "tolvara://callback?code=abc&state=xyz");
  EXPECT_EQ(answer->get_header_value("cache-control"), "no-store");
  EXPECT_EQ(answer->get_header_value("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(answer->body.find("<a href=\"tolvara://callback?code=abc&amp;state=xyz\">"),
            std::string::npos);
  EXPECT_EQ(answer->body, relayPage("tolvara://callback?code=abc&state=xyz"));
  EXPECT_EQ(relay->receivedUri(), callbackAt(port) + "?code=abc&state=xyz");

  // Without a query: the callback unchanged, nothing remembered.
  const auto bare = browse(port, "GET", "/callback");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 302);
  EXPECT_EQ(bare->get_header_value("location"), "tolvara://callback");
  EXPECT_EQ(relay->receivedUri(), callbackAt(port) + "?code=abc&state=xyz");
}

TEST_F(LoopbackRelayTest, AnswersOtherMethodsAndPathsWithoutRemembering) {
  auto relay = startRelay();
  struct Case {
    std::string method;
    std::string target;
    int status;
    std::string allow;
  };
  const std::vector<Case> cases = {
      {"POST", "/callback?code=p", 405, "GET, HEAD"},
      {"GET", "/?code=r", 404, ""},
      {"GET", "/callback/deeper?code=d", 404, ""},
      {"GET", "/callbackx?code=x", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    const auto answer = browse(port, c.method, c.target);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->get_header_value("allow"), c.allow);
    EXPECT_TRUE(answer->body.empty());
  }
  EXPECT_FALSE(relay->receivedUri());

  const auto head = browse(port, "HEAD", "/callback?code=h");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 302);
  EXPECT_EQ(head->get_header_value("location"), "tolvara://callback?code=h");
  EXPECT_TRUE(head->body.empty());
  EXPECT_EQ(relay->receivedUri(), callbackAt(port) + "?code=h");
}

TEST_F(LoopbackRelayTest, AnEmptyPathServesTheRoot) {
  auto relay = startRelay("");
  const auto answer = browse(port, "GET", "/?code=1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 302);
}

TEST_F(LoopbackRelayTest, LocalhostListensOnIpv4EvenWithoutIpv6) {
  auto relay = LoopbackRelay::start(
      *Url::parse("http://localhost:" + std::to_string(port) + "/callback"), "tolvara://callback");
  const auto answer = browse(port, "GET", "/callback?code=l");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(relay->receivedUri(), "http://localhost:" + std::to_string(port) + "/callback?code=l");
}

TEST_F(LoopbackRelayTest, OnlyTheFirstAcceptedRequestIsKept) {
  auto relay =
      LoopbackRelay::start(*Url::parse(callbackAt(port)), "tolvara://callback", stateIs("s1"));
  // Forged before: a wrong state, and none at all. Both still get the redirect.
  for (const std::string target : {"/callback?code=evil&state=s2", "/callback?code=evil"}) {
    const auto forged = browse(port, "GET", target);
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 302);
  }
  EXPECT_FALSE(relay->receivedUri());
  ASSERT_TRUE(browse(port, "GET", "/callback?code=real&state=s1"));
  // Forged after, even with the right state: the genuine answer stays.
  ASSERT_TRUE(browse(port, "GET", "/callback?code=evil&state=s1"));
  EXPECT_EQ(relay->receivedUri(), callbackAt(port) + "?code=real&state=s1");
}

// Any local program can connect: idle connections must not pile up until the application runs
// out of file descriptors.
TEST_F(LoopbackRelayTest, HoldsAFewConnectionsAndClosesTheRestAtOnce) {
  auto relay = startRelay();
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(idle.back()->connected());
  }
  int closed = 0;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  for (auto& client : idle) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (client->closedWithin(std::max(left, 1ms))) ++closed;
  }
  EXPECT_EQ(closed, 40 - 16);
}

TEST_F(LoopbackRelayTest, IdleConnectionsTimeOutAndFreeTheirPlace) {
  auto relay = LoopbackRelay::start(*Url::parse(callbackAt(port)), "tolvara://callback", {},
                                    {.maxConnections = 2, .requestTimeout = 300ms});
  RawClient first(port);
  RawClient second(port);
  RawClient third(port);
  EXPECT_TRUE(third.closedWithin(2s));  // no place left
  EXPECT_TRUE(first.closedWithin(5s));  // silent too long
  EXPECT_TRUE(second.closedWithin(5s));
  const auto answer = browse(port, "GET", "/callback?code=after");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(relay->receivedUri(), callbackAt(port) + "?code=after");
}

// The request target goes into the answer's headers: a control character in it could add
// headers of its own.
TEST_F(LoopbackRelayTest, RefusesControlCharactersInTheRequestLine) {
  auto relay = startRelay();
  for (const std::string& target :
       {std::string("/callback?code=a\nSet-Cookie:%20x=1"), std::string("/callback?code=a\rb"),
        std::string("/callback?code=a\x01b"), std::string("/callback?code=a\tb"),
        std::string("/callback?code=a\x7f"), std::string("/callback?code=a\0b", 18)}) {
    SCOPED_TRACE(::testing::PrintToString(target));
    RawClient client(port);
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string answer = client.answer();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer;
    EXPECT_EQ(answer.find("location"), std::string::npos);
    EXPECT_EQ(answer.find("Set-Cookie"), std::string::npos);
  }
  EXPECT_FALSE(relay->receivedUri());
}

// Without a target nothing receives a further redirect here: the browser is told it is done.
TEST_F(LoopbackRelayTest, KeepingTheAnswerShowsTheBrowserAClosingPage) {
  auto relay = LoopbackRelay::start(*Url::parse(callbackAt(port)), "", stateIs("s1"));
  struct Step {
    std::string method;
    std::string target;
    int status;
    std::string heading;  // empty: no body
  };
  const std::vector<Step> steps = {
      {"GET", "/callback?code=evil&state=s2", 400, "<h1>Nothing to finish here</h1>"},
      {"GET", "/callback", 400, "<h1>Nothing to finish here</h1>"},
      {"GET", "/callback?code=real&state=s1", 200, "<h1>Sign-in complete</h1>"},
      {"GET", "/callback?code=real&state=s1", 200, "<h1>Sign-in complete</h1>"},  // reloaded
      {"HEAD", "/callback?code=real&state=s1", 200, ""},
      {"GET", "/callback?code=late&state=s1", 400, "<h1>Nothing to finish here</h1>"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.method + " " + step.target);
    const auto answer = browse(port, step.method, step.target);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, step.status);
    EXPECT_FALSE(answer->has_header("location"));
    EXPECT_EQ(answer->get_header_value("cache-control"), "no-store");
    if (step.heading.empty()) {
      EXPECT_TRUE(answer->body.empty());
    } else {
      EXPECT_NE(answer->body.find(step.heading), std::string::npos) << answer->body;
      EXPECT_NE(answer->body.find("TOLVARA"), std::string::npos);
    }
  }
  EXPECT_EQ(relay->receivedUri(), callbackAt(port) + "?code=real&state=s1");

  const int again = testing::freePort();
  auto refused = LoopbackRelay::start(*Url::parse(callbackAt(again)), "");
  const auto denied = browse(again, "GET", "/callback?error=access_denied&state=s1");
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->status, 200);
  EXPECT_NE(denied->body.find("<h1>Sign-in not completed</h1>"), std::string::npos);
}

TEST_F(LoopbackRelayTest, APortInUseNamesThePort) {
  auto holder = startRelay();
  try {
    (void)startRelay();
    FAIL() << "a second relay started on a taken port";
  } catch (const LoopbackRelayUnavailable& error) {
    EXPECT_EQ(error.port(), port);
    EXPECT_FALSE(error.refused());
    EXPECT_EQ(std::string(error.what()),
              "Port " + std::to_string(port) +
                  " is in use by another app, so TOLVARA cannot receive the sign-in. Close the "
                  "other app (or another TOLVARA) and try again.");
  }
}

TEST_F(LoopbackRelayTest, UnavailableMessagesByCode) {
  struct Case {
    std::optional<int> code;
    bool refused;
    std::string start;
  };
  const std::vector<Case> cases = {
      {10013, true, "Windows has reserved port 52771 (Hyper-V"},
      {13, true, "This device refused to open port 52771 (error 13), so TOLVARA"},
      {1, true, "This device refused to open port 52771 (error 1), so TOLVARA"},
      {98, false, "Port 52771 is in use by another app"},
      {std::nullopt, false, "Port 52771 is in use by another app"},
  };
  for (const auto& c : cases) {
    const LoopbackRelayUnavailable error(52771, c.code);
    EXPECT_EQ(error.refused(), c.refused);
    EXPECT_TRUE(std::string(error.what()).starts_with(c.start)) << error.what();
  }
}

TEST_F(LoopbackRelayTest, RestartsKeepTheAnswerAndAFourthLossStaysDown) {
  auto relay = startRelay();
  ASSERT_TRUE(browse(port, "GET", "/callback?code=kept"));
  relay->restart();
  EXPECT_TRUE(relay->listening());
  for (int loss = 1; loss <= 3; ++loss) {
    relay->listenerLost();
    EXPECT_TRUE(relay->listening()) << "automatic restart " << loss;
  }
  relay->listenerLost();
  EXPECT_FALSE(relay->listening());
  EXPECT_FALSE(browse(port, "GET", "/callback?code=x"));
  relay->restart();  // an explicit restart still works
  const auto answer = browse(port, "GET", "/callback?code=again");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(relay->receivedUri(), callbackAt(port) + "?code=kept");

  relay->close();
  EXPECT_FALSE(browse(port, "GET", "/callback?code=closed"));
  relay->restart();  // a closed relay never binds again
  EXPECT_FALSE(browse(port, "GET", "/callback?code=closed"));
  EXPECT_EQ(relay->receivedUri(), callbackAt(port) + "?code=kept");
}

// ---- The broker -----------------------------------------------------------------------------

TEST(AppAuthBrokerRules, RedirectChoiceAndSchemes) {
  // Nothing receives "tolvara://" on this platform: loopback where the network takes it.
  EXPECT_EQ(AppAuthBroker::chooseRedirectUri(false, false), "urn:ietf:wg:oauth:2.0:oob");
  EXPECT_EQ(AppAuthBroker::chooseRedirectUri(true, true), "http://127.0.0.1:52771/callback");
  EXPECT_EQ(AppAuthBroker::chooseRedirectUri(false, true), "http://127.0.0.1:52771/callback");
  EXPECT_EQ(AppAuthBroker::chooseRedirectUri(true, false), "urn:ietf:wg:oauth:2.0:oob");
  EXPECT_EQ(AppAuthBroker::chooseRedirectUri(true, true, std::string("https://x/cb")),
            "https://x/cb");
  for (const auto& [scheme, custom] :
       std::vector<std::pair<std::string, bool>>{{"tolvara", true},
                                                 {"org.example.app", true},
                                                 {"http", false},
                                                 {"https", false},
                                                 {"urn", false},
                                                 {"Tolvara", false},
                                                 {"1app", false}}) {
    EXPECT_EQ(AppAuthBroker::isCustomScheme(scheme), custom) << scheme;
  }
  EXPECT_TRUE(AppAuthBroker::isLoopbackRedirect(*Url::parse("http://localhost:9/x")));
  EXPECT_FALSE(AppAuthBroker::isLoopbackRedirect(*Url::parse("https://127.0.0.1:52771/callback")));
}

TEST(AppAuthBrokerRules, PasteWaysOut) {
  std::optional<std::string> pasted = "  abc  ";
  std::vector<std::string> opened;
  bool browserOpens = true;
  std::vector<std::optional<std::string>> shownAddresses;
  AppAuthBroker broker(
      [&](const std::string& url) {
        opened.push_back(url);
        return browserOpens;
      },
      [&](const std::string&, const std::optional<std::string>& unopened) {
        shownAddresses.push_back(unopened);
        return pasted;
      });
  EXPECT_EQ(broker.authorize("https://net/auth", "urn:ietf:wg:oauth:2.0:oob"),
            "urn:ietf:wg:oauth:2.0:oob?code=abc");
  EXPECT_EQ(opened, std::vector<std::string>{"https://net/auth"});
  // No browser: the prompt is given the address to show.
  browserOpens = false;
  EXPECT_EQ(broker.authorize("https://net/auth?x=1", "urn:ietf:wg:oauth:2.0:oob"),
            "urn:ietf:wg:oauth:2.0:oob?code=abc");
  EXPECT_EQ(shownAddresses, (std::vector<std::optional<std::string>>{
                                std::nullopt, std::string("https://net/auth?x=1")}));
  browserOpens = true;
  pasted = "   ";
  EXPECT_THROW(broker.authorize("https://net/auth", "tolvara://callback"), AuthCancelled);
}

class AppAuthBrokerRelayTest : public ::testing::Test {
 protected:
  AppAuthBroker broker(AppAuthBroker::UrlOpener open) {
    AppAuthBrokerOptions options;
    options.clock = clock.clock();
    options.tick = 10ms;
    options.watchForeground = [this](std::function<void()> onReturn) {
      returnToFront = std::move(onReturn);
      return [this] { watchStopped = true; };
    };
    return AppAuthBroker(
        std::move(open),
        [](const std::string&, const std::optional<std::string>&) { return std::nullopt; },
        options);
  }

  int port = testing::freePort();
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  std::function<void()> returnToFront;
  bool watchStopped = false;
};

TEST_F(AppAuthBrokerRelayTest, AnswersTheGenuineCallbackWhateverCallsAroundIt) {
  std::thread browser;
  auto signIn = broker([&](const std::string&) {
    browser = std::thread([this] {
      (void)browse(port, "GET", "/callback?code=forged&state=other");
      returnToFront();  // the relay re-opens its sockets; the sign-in goes on
      (void)browse(port, "GET", "/callback?code=real&state=s-1");
      (void)browse(port, "GET", "/callback?code=late&state=s-1");
    });
    return true;
  });
  const std::string answer =
      signIn.authorize("https://net/auth?client_id=c&state=s-1", callbackAt(port));
  browser.join();
  EXPECT_EQ(answer, callbackAt(port) + "?code=real&state=s-1");
  EXPECT_TRUE(watchStopped);
  EXPECT_FALSE(browse(port, "GET", "/callback?code=after"));  // closed with the sign-in
}

TEST_F(AppAuthBrokerRelayTest, TheBrowserIsToldTheSignInIsComplete) {
  std::thread browser;
  std::optional<httplib::Result> shown;
  auto signIn = broker([&](const std::string&) {
    browser =
        std::thread([&] { shown.emplace(browse(port, "GET", "/callback?code=c&state=s-2")); });
    return true;
  });
  EXPECT_EQ(signIn.authorize("https://net/auth?state=s-2", callbackAt(port)),
            callbackAt(port) + "?code=c&state=s-2");
  browser.join();
  ASSERT_TRUE(shown && *shown);
  EXPECT_EQ((*shown)->status, 200);
  EXPECT_FALSE((*shown)->has_header("location"));  // "tolvara://" would go nowhere here
  EXPECT_NE((*shown)->body.find("Sign-in complete"), std::string::npos);
  EXPECT_NE((*shown)->body.find("You can close this tab"), std::string::npos);
}

// A MiAuth sign-in names its session in the address path and the server returns it as
// "session": only that answer ends the wait.
TEST_F(AppAuthBrokerRelayTest, MiAuthSessionPicksTheAnswer) {
  std::thread browser;
  auto signIn = broker([&](const std::string&) {
    browser = std::thread([this] {
      (void)browse(port, "GET", "/callback?anything=1");
      (void)browse(port, "GET", "/callback?session=guess");
      (void)browse(port, "GET", "/callback?session=sess-7");
    });
    return true;
  });
  const std::string answer = signIn.authorize(
      "https://misskey.example/miauth/sess-7?name=TOLVARA&callback=" + callbackAt(port),
      callbackAt(port));
  browser.join();
  EXPECT_EQ(answer, callbackAt(port) + "?session=sess-7");
}

TEST_F(AppAuthBrokerRelayTest, ACancelEndsAWaitingSignIn) {
  std::atomic<bool> opened = false;
  auto signIn = std::make_shared<AppAuthBroker>(broker([&](const std::string&) {
    opened = true;
    return true;
  }));
  auto cancel = std::make_shared<CancellationSignal>();
  const std::shared_ptr<AuthBroker> bound = cancellableAuthBroker(signIn, cancel);
  auto pending = std::async(std::launch::async, [&] {
    return bound->authorize("https://net/auth?state=s", callbackAt(port), 300s);
  });
  ASSERT_TRUE(testing_support::waitUntil([&] { return opened.load(); }));
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
  cancel->cancel();
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  try {
    (void)pending.get();
    FAIL() << "a cancelled sign-in answered";
  } catch (const AuthCancelled& cancelled) {
    EXPECT_STREQ(cancelled.what(), "Sign-in was cancelled");
  }
  EXPECT_TRUE(watchStopped);
  EXPECT_FALSE(browse(port, "GET", "/callback?code=late&state=s"));  // the port is closed
  // Once cancelled, the next sign-in on the same signal does not open the browser.
  opened = false;
  EXPECT_THROW((void)bound->authorize("https://net/auth?state=t", callbackAt(port)), AuthCancelled);
  EXPECT_FALSE(opened.load());
}

TEST_F(AppAuthBrokerRelayTest, OAuth1RequestTokenPicksTheAnswer) {
  std::thread browser;
  auto signIn = broker([&](const std::string&) {
    browser = std::thread([this] {
      (void)browse(port, "GET", "/callback?oauth_token=forged&oauth_verifier=v0");
      (void)browse(port, "GET", "/callback?oauth_token=rt-1&oauth_verifier=v1");
    });
    return true;
  });
  const std::string answer =
      signIn.authorize("https://net/authorize?oauth_token=rt-1", callbackAt(port));
  browser.join();
  EXPECT_EQ(answer, callbackAt(port) + "?oauth_token=rt-1&oauth_verifier=v1");
}

TEST_F(AppAuthBrokerRelayTest, EndsAfterTheTimeLimit) {
  bool opened = false;
  auto signIn = broker([&](const std::string&) {
    opened = true;
    return true;
  });
  auto pending = std::async(std::launch::async, [&] {
    return signIn.authorize("https://net/auth?state=s", callbackAt(port), 300s);
  });
  while (!opened) std::this_thread::sleep_for(5ms);
  clock.advance(299s);
  EXPECT_EQ(pending.wait_for(100ms), std::future_status::timeout);
  clock.advance(1s);
  try {
    (void)pending.get();
    FAIL() << "the sign-in did not end";
  } catch (const OAuthException& error) {
    EXPECT_EQ(error.message(), "The sign-in did not come back within 5 minutes. Try again.");
  }
  EXPECT_TRUE(watchStopped);
}

TEST_F(AppAuthBrokerRelayTest, ATakenPortFailsBeforeThePageOpens) {
  auto holder = LoopbackRelay::start(*Url::parse(callbackAt(port)), "tolvara://callback");
  bool opened = false;
  auto signIn = broker([&](const std::string&) {
    opened = true;
    return true;
  });
  EXPECT_THROW(signIn.authorize("https://net/auth?state=s", callbackAt(port)),
               LoopbackRelayUnavailable);
  EXPECT_FALSE(opened);
}

// The connect form shows, the adapter registers and a reconnect compares one address, so a
// reconnect keeps the app (and a client id the user entered) instead of registering anew.
TEST(AppAuthBrokerRedirects, MastodonReconnectKeepsTheRegisteredApp) {
  testing::FakeMastodonServer server;
  server.grantToken("token-A", "refresh-A");
  MastodonAdapter adapter;
  const HttpSettings http{.logger = Logger("http")};
  AdapterContext context(
      std::make_shared<testing::RedirectBroker>(), TolvaraHttp(http), nullptr,
      [](const std::string&) {}, [](const MediaAttachment&) { return std::string(); },
      AdapterContextOptions{.log = Logger("adapter"), .networkName = "Mastodon"});
  const ConnectResult connected =
      adapter.connect(PlatformTier::openApi, {{"instance", server.base()}}, context);
  const ConnectSpec spec = adapter.specFor(PlatformTier::openApi);
  const std::string shown = AppAuthBroker::chooseRedirectUri(
      spec.customSchemeRedirect, spec.loopbackRedirect, spec.fixedRedirectUri);
  EXPECT_EQ(connected.account.config.value("redirectUri", ""), shown);
  EXPECT_EQ(shown, "http://127.0.0.1:52771/callback");
  const auto again = adapter.reconnectInput(connected.account, connected.secrets, shown);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->count("client_id"), 1u);
  EXPECT_EQ(again->at("client_id"), connected.secrets.at("client_id"));
}

TEST_F(AppAuthBrokerRelayTest, MastodonSignInEndToEnd) {
  testing::FakeMastodonServer server;
  server.grantToken("token-A", "refresh-A");
  const std::string redirect = callbackAt(port);
  MastodonAdapterSettings settings;
  settings.chooseRedirect = [redirect](const ConnectSpec&) { return redirect; };
  MastodonAdapter adapter(settings);

  std::thread browser;
  auto signIn = std::make_shared<AppAuthBroker>(broker([&](const std::string& page) {
    browser = std::thread([this, page] {
      // The browser opens the page; the server sends it on to the redirect, which it follows.
      const auto url = *Url::parse(page);
      httplib::Client site(url.host, url.port.value_or(80));
      site.set_follow_location(false);
      const auto answer = site.Get(url.path + "?" + url.query.value_or(""));
      ASSERT_TRUE(answer);
      ASSERT_EQ(answer->status, 302);
      const auto next = *Url::parse(answer->get_header_value("Location"));
      (void)browse(port, "GET", "/callback?code=forged&state=guess");
      (void)browse(port, "GET", next.path + "?" + next.query.value_or(""));
    });
    return true;
  }));
  const HttpSettings http{.logger = Logger("http")};
  AdapterContext context(
      signIn, TolvaraHttp(http), nullptr, [](const std::string&) {},
      [](const MediaAttachment&) { return std::string(); },
      AdapterContextOptions{.log = Logger("adapter"), .networkName = "Mastodon"});
  const ConnectResult result =
      adapter.connect(PlatformTier::openApi, {{"instance", server.base()}}, context);
  browser.join();
  EXPECT_FALSE(result.secrets.at("access_token").empty());
  const auto token = server.requestsTo("POST", "/oauth/token");
  ASSERT_EQ(token.size(), 1u);
  EXPECT_NE(token[0].field("code").value_or(""), "forged");
  EXPECT_EQ(token[0].field("redirect_uri"), redirect);
}

}  // namespace
}  // namespace tolvara
