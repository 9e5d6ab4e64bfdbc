#include "adapters/nostr/relay_lists.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "adapters/adapter_exception.h"
#include "adapters/nostr/nostr_keys.h"
#include "util/ascii.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

void relayListAddOnce(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

const std::vector<std::string>& nostrDefaultRelays() {
  static const std::vector<std::string> relays{"wss://relay.damus.io", "wss://nos.lol",
                                               "wss://relay.primal.net", "wss://nostr.mom",
                                               "wss://relay.snort.social"};
  return relays;
}

std::optional<std::string> normaliseRelayUrl(std::string_view text) {
  const auto url = Url::parse(trimSpace(text));
  if (!url || (url->scheme != "ws" && url->scheme != "wss") || url->host.empty())
    return std::nullopt;
  std::string out = url->toString();
  if (url->path == "/" && !url->query && !url->fragment && out.ends_with('/')) out.pop_back();
  return out;
}

std::vector<std::string> parseRelays(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  std::string piece;
  const std::string all = text.value_or("") + " ";
  for (char c : all) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      const std::string trimmed = trimSpace(piece);
      piece.clear();
      if (trimmed.empty()) continue;
      const auto address = normaliseRelayUrl(trimmed);
      if (!address) {
        const std::string shown = looksLikeNostrKey(trimmed) ? "That entry" : "\"" + trimmed + "\"";
        throw ConnectException(shown + " is not a relay address. Relay addresses start with wss://",
                               "relays");
      }
      relayListAddOnce(out, *address);
      continue;
    }
    piece += c;
  }
  return out.empty() ? nostrDefaultRelays() : out;
}

bool looksLikeNostrKey(std::string_view text) {
  const std::string lower = asciiLower(trimSpace(text));
  if (lower.starts_with("nsec1")) return true;
  return lower.size() == 64 && std::all_of(lower.begin(), lower.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isDefaultRelayList(const std::vector<std::string>& relays) {
  if (relays.size() != nostrDefaultRelays().size()) return false;
  return std::all_of(nostrDefaultRelays().begin(), nostrDefaultRelays().end(),
                     [&](const std::string& relay) {
                       return std::find(relays.begin(), relays.end(), relay) != relays.end();
                     });
}

std::vector<std::string> writeRelaysOf(const NostrEvent& event) {
  std::vector<std::string> out;
  for (const auto& tag : event.tags) {
    if (tag.size() < 2 || tag[0] != "r") continue;
    if (tag.size() >= 3 && tag[2] != "write") continue;
    if (const auto address = normaliseRelayUrl(tag[1])) relayListAddOnce(out, *address);
  }
  return out;
}

std::vector<std::string> mergeRelayLists(const std::vector<std::string>& found,
                                         const std::vector<std::string>& configured) {
  std::vector<std::string> out;
  for (const std::string& relay : found) {
    if (out.size() == 3) break;
    relayListAddOnce(out, relay);
  }
  for (const std::string& relay : configured) {
    if (out.size() >= 8) break;
    relayListAddOnce(out, relay);
  }
  return out;
}

std::vector<std::string> fetchWriteRelays(const std::vector<std::string>& relays, const Logger& log,
                                          const std::string& publicKeyHex,
                                          const RelayAuthSigner& authSigner,
                                          const RelayConnector& connector,
                                          std::chrono::milliseconds limit) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::size_t finished = 0;
    std::vector<NostrEvent> events;
    std::vector<std::shared_ptr<RelaySession>> sessions;
  };
  auto shared = std::make_shared<Shared>();
  const std::string author = asciiLower(publicKeyHex);
  const Json filter{
      {"kinds", Json::array({kNostrRelayList})}, {"authors", Json::array({author})}, {"limit", 1}};
  std::vector<std::thread> asking;
  for (const std::string& url : relays) {
    asking.emplace_back([&, url] {
      try {
        auto opened = RelaySession::open(
            url, RelaySessionOptions{.log = log, .authSigner = authSigner}, limit, connector);
        if (auto* session = std::get_if<std::shared_ptr<RelaySession>>(&opened)) {
          bool ended = false;
          {
            std::lock_guard lock(shared->mutex);
            ended = shared->ended;
            if (!ended) shared->sessions.push_back(*session);
          }
          if (ended) {
            (*session)->close();
          } else {
            RelayQueryResult result = (*session)->query(filter, limit);
            std::lock_guard lock(shared->mutex);
            for (NostrEvent& event : result.events) shared->events.push_back(std::move(event));
          }
        }
      } catch (const std::exception& failure) {
        log.debug(std::string("Relay list lookup failed: ") + failure.what());
      }
      {
        std::lock_guard lock(shared->mutex);
        ++shared->finished;
      }
      shared->changed.notify_all();
    });
  }
  std::vector<std::shared_ptr<RelaySession>> opened;
  {
    std::unique_lock lock(shared->mutex);
    shared->changed.wait_for(lock, limit, [&] { return shared->finished == relays.size(); });
    shared->ended = true;
    opened = shared->sessions;
  }
  for (const auto& session : opened) session->close();
  for (std::thread& thread : asking) thread.join();

  std::optional<NostrEvent> newest;
  std::lock_guard lock(shared->mutex);
  for (const NostrEvent& event : shared->events) {
    if (event.kind != kNostrRelayList || event.pubkey != author) continue;
    bool valid = false;
    try {
      valid = verifyNostrEvent(event);
    } catch (const std::exception&) {
      valid = false;
    }
    if (!valid) continue;
    if (!newest || event.createdAt > newest->createdAt) newest = event;
  }
  return newest ? writeRelaysOf(*newest) : std::vector<std::string>{};
}

}  // namespace tolvara
