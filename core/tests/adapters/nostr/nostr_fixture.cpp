#include "adapters/nostr/nostr_fixture.h"

#include "adapters/nostr/nip19.h"
#include "adapters/nostr/nostr_keys.h"
#include "util/ascii.h"

namespace tolvara {

void ScriptedRelay::reply(const Json& frame) {
  if (connection != nullptr) connection->deliver(frame.dump());
}

void ScriptedRelay::drop() {
  if (connection != nullptr) connection->end();
}

std::size_t ScriptedRelay::count(const std::string& type) {
  std::lock_guard lock(mutex);
  std::size_t n = 0;
  for (const Json& frame : frames) n += frame[0] == type ? 1 : 0;
  return n;
}

void ScriptedRelay::keep(const NostrEvent& event) {
  std::lock_guard lock(mutex);
  stored.push_back(event);
}

void ScriptedRelay::answerQuery(const Json& request) {
  std::vector<NostrEvent> matching;
  {
    std::lock_guard lock(mutex);
    for (const NostrEvent& event : stored) {
      for (const Json& id : request[2]["ids"])
        if (id == event.id) matching.push_back(event);
    }
  }
  for (const NostrEvent& event : matching)
    reply(Json::array({"EVENT", request[1], event.toJson()}));
  reply(Json::array({"EOSE", request[1]}));
}

ScriptedRelayConnection::~ScriptedRelayConnection() {
  close();
}

void ScriptedRelayConnection::send(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) throw std::runtime_error("connection closed");
  }
  const Json frame = Json::parse(text);
  {
    std::lock_guard lock(relay_.mutex);
    relay_.frames.push_back(frame);
  }
  if (relay_.onFrame) relay_.onFrame(frame, relay_);
}

void ScriptedRelayConnection::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (relay_.connection == this) relay_.connection = nullptr;
}

void ScriptedRelayConnection::deliver(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
  }
  if (handlers_.onMessage) handlers_.onMessage(text);
}

void ScriptedRelayConnection::end() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
  }
  if (handlers_.onEnd) handlers_.onEnd(std::nullopt);
}

NostrRelayTimings NostrFixture::fastTimings() {
  using std::chrono::milliseconds;
  return NostrRelayTimings{.connectTimeout = milliseconds(2000),
                           .openGrace = milliseconds(100),
                           .firstConfirmWait = milliseconds(300),
                           .resendConfirmWait = milliseconds(200),
                           .lookupTimeout = milliseconds(200),
                           .resendPauses = {milliseconds(20), milliseconds(20)},
                           .settleWait = milliseconds(100),
                           .progressTick = milliseconds(100),
                           .authWait = milliseconds(300)};
}

ScriptedRelay& NostrFixture::relay(const std::string& url) {
  auto& slot = relays_[url];
  if (!slot) slot = std::make_unique<ScriptedRelay>();
  return *slot;
}

RelayConnector NostrFixture::scriptedConnector() {
  return [this](const std::string& url,
                std::chrono::milliseconds) -> std::unique_ptr<RelayConnection> {
    const auto found = relays_.find(url);
    if (found == relays_.end()) throw std::runtime_error("Connection refused");
    auto connection = std::make_unique<ScriptedRelayConnection>(*found->second);
    found->second->connection = connection.get();
    return connection;
  };
}

Logger NostrFixture::logger() {
  return Logger("nostr", [this](LogLevel level, std::string_view, std::string_view message,
                                const std::exception* error) {
    std::lock_guard lock(logMutex_);
    logs_.push_back(std::string(enumName(level)) + ": " + std::string(message) +
                    (error ? std::string(" ") + error->what() : ""));
  });
}

std::vector<std::string> NostrFixture::logLines() {
  std::lock_guard lock(logMutex_);
  return logs_;
}

std::unique_ptr<AdapterContext> NostrFixture::makeContext() {
  HttpSettings http{.logger = logger()};
  http.timeout = std::chrono::seconds(10);
  http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  return std::make_unique<AdapterContext>(
      nullptr, TolvaraHttp(http), nullptr,
      [this](const std::string& line) {
        std::lock_guard lock(logMutex_);
        progress_.push_back(line);
      },
      [this](const MediaAttachment& media) { return files_.at(media.id); },
      AdapterContextOptions{.clock = clock_, .log = logger(), .networkName = "Nostr"});
}

PostVariant NostrFixture::post(const std::string& text) {
  PostVariant variant;
  variant.text = text;
  variant.postId = "post-1";
  return variant;
}

PostVariant NostrFixture::thread(const std::vector<std::string>& parts) {
  PostVariant variant = post(parts.front());
  variant.threadParts = parts;
  return variant;
}

ConnectedAccount NostrFixture::account(const std::vector<std::string>& relays,
                                       const std::string& mediaServer) {
  const NostrKeys keys = NostrKeys::parse(kNostrTestKey);
  ConnectedAccount account;
  account.id = "nostr-" + keys.publicKeyHex;
  account.platformId = "nostr";
  account.tier = PlatformTier::openApi;
  account.displayName = "Nostr";
  account.config = Json{{"pubkey", keys.publicKeyHex},
                        {"npub", keys.npub()},
                        {"relays", relays},
                        {"nip96Server", mediaServer}};
  return account;
}

void NostrFixture::expectKeyNeverShown(const std::vector<std::string>& extra) {
  const std::string nsec = Nip19::encode("nsec", kNostrTestKey);
  std::vector<std::string> lines = logLines();
  {
    std::lock_guard lock(logMutex_);
    lines.insert(lines.end(), progress_.begin(), progress_.end());
  }
  lines.insert(lines.end(), extra.begin(), extra.end());
  for (const std::string& line : lines) {
    const std::string lower = asciiLower(line);
    EXPECT_EQ(lower.find(kNostrTestKey), std::string::npos) << line;
    EXPECT_EQ(lower.find(nsec), std::string::npos) << line;
  }
}

}  // namespace tolvara
