#include "fonts/font_fetch.h"

#include <curl/curl.h>

#include <limits>
#include <map>
#include <memory>

#include "util/ascii.h"
#include "util/url.h"

namespace tolvara {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 5;
// What is read of an error answer before giving up on it.
constexpr std::size_t kMaxDiscardedBytes = 1024 * 1024;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

enum class Stop { none, cancelled, tooLarge, headTimeout, chunkTimeout, deadline };

// A download past its deadline: said as such, not as a service out of reach.
struct TookTooLong : std::runtime_error {
  TookTooLong() : std::runtime_error("the download took too long") {}
};

// One exchange with the server; redirects are followed by the caller.
struct Exchange {
  const FontHttpClient* client = nullptr;
  const FontInstallCancel* cancel = nullptr;
  const std::function<void(std::size_t)>* onBytes = nullptr;
  std::size_t cap = 0;
  CURL* easy = nullptr;
  long status = 0;
  std::map<std::string, std::string> headers;
  bool headDone = false;
  std::string body;
  std::size_t discarded = 0;
  Stop stop = Stop::none;
  SteadyClock::time_point started = SteadyClock::now();
  SteadyClock::time_point lastChunk = SteadyClock::now();
  std::optional<SteadyClock::time_point> deadline;  // for the whole download
};

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {  // a new answer (after 100 Continue): forget the last
    exchange->headers.clear();
    exchange->headDone = false;
  } else if (line == "\r\n" || line == "\n") {
    exchange->headDone = true;
    exchange->lastChunk = SteadyClock::now();
    curl_easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &exchange->status);
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    exchange->headers[asciiLower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
  }
  return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  exchange->lastChunk = SteadyClock::now();
  if (exchange->status != 200) {
    exchange->discarded += length;
    return exchange->discarded > kMaxDiscardedBytes ? 0 : length;
  }
  if (exchange->cancel && exchange->cancel->cancelled.load()) {
    exchange->stop = Stop::cancelled;
    return 0;
  }
  exchange->body.append(data, length);
  if (exchange->body.size() > exchange->cap) {
    exchange->stop = Stop::tooLarge;
    return 0;
  }
  if (exchange->onBytes && *exchange->onBytes) (*exchange->onBytes)(exchange->body.size());
  return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<Exchange*>(user);
  const auto now = SteadyClock::now();
  if (exchange->cancel && exchange->cancel->cancelled.load()) {
    exchange->stop = Stop::cancelled;
    return 1;
  }
  if (exchange->deadline && now > *exchange->deadline) {
    exchange->stop = Stop::deadline;
    return 1;
  }
  if (!exchange->headDone && now - exchange->started > exchange->client->headTimeout) {
    exchange->stop = Stop::headTimeout;
    return 1;
  }
  if (exchange->headDone && now - exchange->lastChunk > exchange->client->chunkTimeout) {
    exchange->stop = Stop::chunkTimeout;
    return 1;
  }
  return 0;
}

// Runs one request without following redirects. Throws std::runtime_error with curl's reason for
// transport failures; FontInstallCancelled and the size failure as they happen.
void perform(Exchange& exchange, const std::string& uri, bool head,
             std::optional<std::chrono::milliseconds> totalLimit) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) throw std::runtime_error("no HTTP handle");
  exchange.easy = easy.get();
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, "User-Agent: TOLVARA fonts"));
  char error[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, uri.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR,
                   exchange.client->allowLoopbackHttp ? "http,https" : "https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &exchange);
  if (head) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  if (totalLimit) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(totalLimit->count()));
  const CURLcode code = curl_easy_perform(e);
  exchange.easy = nullptr;
  if (code == CURLE_OK) {
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &exchange.status);
    return;
  }
  switch (exchange.stop) {
    case Stop::cancelled:
      throw FontInstallCancelled();
    case Stop::tooLarge:
      throw FontDownloadException(kFontTooLarge);
    case Stop::headTimeout:
      throw std::runtime_error("no answer in time");
    case Stop::chunkTimeout:
      throw std::runtime_error("the answer stalled");
    case Stop::deadline:
      throw TookTooLong();
    case Stop::none:
      break;
  }
  // An error answer cut short while it was being discarded is still that answer.
  if (exchange.headDone && exchange.status != 200 && exchange.status != 0) return;
  throw std::runtime_error(error[0] ? error : curl_easy_strerror(code));
}

// Follows redirects itself, so each hop is checked like the first address.
Exchange request(const FontHttpClient& client, std::string_view uri, bool head, std::size_t cap,
                 const FontInstallCancel* cancel, const std::function<void(std::size_t)>* onBytes,
                 std::optional<std::chrono::milliseconds> totalLimit,
                 std::optional<SteadyClock::time_point> deadline) {
  std::string current(uri);
  for (int hop = 0;; ++hop) {
    if (!client.allows(current)) throw std::runtime_error("not a secure address: " + current);
    Exchange exchange;
    exchange.client = &client;
    exchange.cancel = cancel;
    exchange.onBytes = onBytes;
    exchange.cap = cap;
    exchange.deadline = deadline;
    perform(exchange, current, head, totalLimit);
    const bool redirect = exchange.status == 301 || exchange.status == 302 ||
                          exchange.status == 303 || exchange.status == 307 ||
                          exchange.status == 308;
    const auto location = exchange.headers.find("location");
    if (!redirect || location == exchange.headers.end()) return exchange;
    if (hop >= kMaxRedirects) throw std::runtime_error("too many redirects");
    const auto base = Url::parse(current);
    const auto next = base ? resolveUrl(*base, location->second) : std::nullopt;
    if (!next) throw std::runtime_error("a redirect to no address");
    current = next->toString();
  }
}

}  // namespace

bool FontHttpClient::allows(std::string_view uri) const {
  const auto url = Url::parse(uri);
  if (!url || !url->hasAuthority || url->host.empty()) return false;
  if (url->scheme == "https") return true;
  return allowLoopbackHttp && url->scheme == "http" && isLoopbackHost(url->host);
}

std::string fetchFontBytes(const FontHttpClient& client, std::string_view uri, std::size_t cap,
                           const FontInstallCancel* cancel,
                           const std::function<void(std::size_t)>& onBytes,
                           std::optional<SteadyClock::time_point> until) {
  try {
    const SteadyClock::time_point own = SteadyClock::now() + client.downloadTimeout;
    Exchange exchange = request(client, uri, false, cap, cancel, &onBytes, std::nullopt,
                                until ? std::min(own, *until) : own);
    if (exchange.status != 200) {
      client.log("Font request answered " + std::to_string(exchange.status) + ": " +
                 std::string(uri));
      throw FontDownloadException(exchange.status == 404 ? kFontFileGone : kFontServiceUnreachable);
    }
    return std::move(exchange.body);
  } catch (const FontDownloadException&) {
    throw;
  } catch (const FontInstallCancelled&) {
    throw;
  } catch (const TookTooLong& failure) {
    client.log("Font request failed for " + std::string(uri) + ": " + failure.what());
    throw FontDownloadException(kFontTooSlow);
  } catch (const std::exception& failure) {
    client.log("Font request failed for " + std::string(uri) + ": " + failure.what());
    throw FontDownloadException(kFontServiceUnreachable);
  }
}

std::optional<std::int64_t> sizeFromEtag(std::string_view etag) {
  if (etag.starts_with("W/")) etag.remove_prefix(2);
  if (!etag.starts_with("\"")) return std::nullopt;
  etag.remove_prefix(1);
  std::int64_t size = 0;
  std::size_t digits = 0;
  for (; digits < etag.size(); ++digits) {
    const char c = etag[digits];
    int value = 0;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else {
      break;
    }
    if (size > (std::numeric_limits<std::int64_t>::max() >> 4)) return std::nullopt;
    size = size * 16 + value;
  }
  if (digits == 0 || digits >= etag.size() || etag[digits] != '-') return std::nullopt;
  return size;
}

std::optional<std::int64_t> fetchFontFileSize(const FontHttpClient& client, std::string_view uri) {
  try {
    const Exchange exchange =
        request(client, uri, true, 0, nullptr, nullptr, client.sizeTimeout, std::nullopt);
    if (exchange.status != 200) return std::nullopt;
    const auto etag = exchange.headers.find("etag");
    return sizeFromEtag(etag == exchange.headers.end() ? std::string() : etag->second);
  } catch (const std::exception& failure) {
    client.log("Could not size " + std::string(uri) + ": " + failure.what());
    return std::nullopt;
  }
}

}  // namespace tolvara
