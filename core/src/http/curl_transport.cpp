#include "http/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "http/transport_error.h"
#include "util/ascii.h"
#include "util/url.h"

namespace tolvara {
namespace {

using std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr std::size_t kChunkSize = 16384;
constexpr std::size_t kMaxIdleSessions = 8;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// A multi handle with its easy handle. A multi handle keeps the connections its transfers
// opened, so a pooled session reuses them. (libcurl does not support sharing one connection
// cache between threads, so connections are pooled per session while DNS answers and TLS
// sessions are shared by all.)
// The error buffer lives with the handle that writes into it, so the handle never points at
// a buffer that is gone.
struct Session {
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  MultiHandle multi{curl_multi_init()};
  EasyHandle easy{curl_easy_init()};
};

class ConnectionPool {
 public:
  static ConnectionPool& instance() {
    static ConnectionPool pool;
    return pool;
  }

  std::unique_ptr<Session> acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto session = std::move(idle_.back());
        idle_.pop_back();
        return session;
      }
    }
    auto session = std::make_unique<Session>();
    if (!session->multi || !session->easy)
      throw HttpClientError("The HTTP client could not start.");
    return session;
  }

  void release(std::unique_ptr<Session> session) {
    // An idle handle keeps no pointer into the attempt that used it (its headers, its state):
    // the next attempt sets everything again. Connections stay with the multi handle.
    curl_easy_reset(session->easy.get());
    session->errorBuffer.fill('\0');
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdleSessions) idle_.push_back(std::move(session));
  }

  CURLSH* share() const { return share_.get(); }

 private:
  ConnectionPool() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_.reset(curl_share_init());
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &ConnectionPool::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &ConnectionPool::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ConnectionPool*>(user)->locks_[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<ConnectionPool*>(user)->locks_[static_cast<std::size_t>(data)].unlock();
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  ShareHandle share_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Session>> idle_;
};

// Returns the session to the pool unless the attempt broke off (its connection is in doubt).
class SessionLease {
 public:
  SessionLease() : session_(ConnectionPool::instance().acquire()) {}
  ~SessionLease() {
    if (reusable_) ConnectionPool::instance().release(std::move(session_));
  }
  SessionLease(const SessionLease&) = delete;
  SessionLease& operator=(const SessionLease&) = delete;
  Session& operator*() { return *session_; }
  void markReusable() { reusable_ = true; }

 private:
  std::unique_ptr<Session> session_;
  bool reusable_ = false;
};

// Keeps the easy handle on the multi handle for the attempt.
class MultiMembership {
 public:
  MultiMembership(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      throw HttpClientError("The HTTP client could not start the request.");
    }
  }
  ~MultiMembership() { curl_multi_remove_handle(multi_, easy_); }
  MultiMembership(const MultiMembership&) = delete;
  MultiMembership& operator=(const MultiMembership&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

struct AttemptState {
  explicit AttemptState(const TransportRequest& r, const TransportLimits& l)
      : request(&r), limits(&l), reader(r.body.open()) {}
  const TransportRequest* request;
  const TransportLimits* limits;
  RequestBody::Reader reader;  // reads the body (from disk for file parts) as it is sent
  int status = 0;
  std::map<std::string, std::string> headers;
  bool headArrived = false;
  std::string body;
  std::size_t received = 0;  // header and decoded body bytes, against the answer's bound
  std::size_t bodyRead = 0;  // request body bytes handed to the connection
  // An exception may not cross libcurl's C frames: a callback keeps it here and aborts.
  std::exception_ptr callbackFailure;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Counts `length` more bytes of the answer; past the bound the transfer stops.
void countReceived(AttemptState& state, std::size_t length) {
  state.received += length;
  if (state.received > state.limits->maxAnswerBytes) {
    throw AnswerTooLarge(state.limits->host, state.limits->maxAnswerBytes);
  }
}

void readHeaderLine(AttemptState& state, std::string_view line);

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<AttemptState*>(user);
  try {
    readHeaderLine(state, std::string_view(data, size * count));
  } catch (...) {
    state.callbackFailure = std::current_exception();
    return 0;
  }
  return size * count;
}

void readHeaderLine(AttemptState& state, std::string_view line) {
  countReceived(state, line.size());
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after 100 Continue or a redirect): only the last one's headers count.
    state.headers.clear();
    state.headArrived = false;
    const auto space = line.find(' ');
    state.status = space == std::string_view::npos
                       ? 0
                       : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
  } else if (trimmed(line).empty()) {
    if (state.status >= 200) state.headArrived = true;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string name = asciiLower(trimmed(line.substr(0, colon)));
    const std::string value(trimmed(line.substr(colon + 1)));
    auto [it, inserted] = state.headers.emplace(name, value);
    if (!inserted) it->second += ", " + value;
  }
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<AttemptState*>(user);
  try {
    countReceived(state, size * count);
    state.body.append(data, size * count);
  } catch (...) {
    state.callbackFailure = std::current_exception();
    return 0;
  }
  return size * count;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto& state = *static_cast<AttemptState*>(user);
  try {
    const std::size_t chunk = state.reader.read(buffer, std::min(size * count, kChunkSize));
    state.bodyRead += chunk;
    if (chunk > 0 && state.limits->onChunk) state.limits->onChunk(chunk);
    return chunk;
  } catch (...) {
    state.callbackFailure = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

int onSeek(void* user, curl_off_t offset, int origin) {
  auto& state = *static_cast<AttemptState*>(user);
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  // libcurl rewinds to send the request again by itself; a write whose bytes went out may
  // already have made something, so it fails instead and the caller reports it as unconfirmed.
  if (state.request->unrepeatable && state.bodyRead > 0) return CURL_SEEKFUNC_CANTSEEK;
  state.reader.rewind();
  state.bodyRead = 0;
  try {
    if (state.limits->onRewind) state.limits->onRewind();
  } catch (...) {
    state.callbackFailure = std::current_exception();
    return CURL_SEEKFUNC_FAIL;
  }
  return CURL_SEEKFUNC_OK;
}

std::string socketText(const char* what, long osError) {
  if (osError == 0) return what;
  return std::string(what) +
         " (OS Error: " + std::system_category().message(static_cast<int>(osError)) +
         ", errno = " + std::to_string(osError) + ")";
}

[[noreturn]] void throwTransportError(CURLcode code, CURL* easy, const char* errorBuffer,
                                      const TransportLimits& limits) {
  const std::string& host = limits.host;
  long osError = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
  const std::string text = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      throw SocketFailure("Failed host lookup: '" + host + "'", 0);
    case CURLE_COULDNT_CONNECT:
      throw SocketFailure(socketText("Connection failed", osError), static_cast<int>(osError));
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      throw SocketFailure(socketText(curl_easy_strerror(code), osError), static_cast<int>(osError));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      throw TlsHandshakeFailure(text);
    case CURLE_FILESIZE_EXCEEDED:
      throw AnswerTooLarge(host, limits.maxAnswerBytes);
    case CURLE_OPERATION_TIMEDOUT:
      throw TimeoutFailure(text, milliseconds(0));
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
      throw HttpProtocolFailure(text);
    default:
      throw HttpClientError(text);
  }
}

HeaderList buildHeaders(const TransportRequest& request) {
  HeaderList list;
  auto append = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) throw std::bad_alloc();
    (void)list.release();
    list.reset(next);
  };
  bool hasContentType = false;
  for (const auto& [name, value] : request.headers) {
    if (name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument("A request header may not contain a line break.");
    }
    hasContentType = hasContentType || asciiLower(name) == "content-type";
    // "Name;" is libcurl's way of sending a header with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // No 100-continue round trip; and no content type of libcurl's own on a bodiless POST.
  append("Expect:");
  if (!hasContentType && request.sendsBody) append("Content-Type:");
  return list;
}

void configure(CURL* easy, const TransportRequest& request, const TransportLimits& limits,
               AttemptState& state, curl_slist* headers, char* errorBuffer) {
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SHARE, ConnectionPool::instance().share());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed by performAttempt, which decides what may travel to another origin.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // A declared length beyond the bound is refused before any of the body is read (not for HEAD,
  // whose length describes a body that never comes); the decoded bytes are counted as they
  // arrive (onBody), so a small compressed answer cannot grow past it either.
  if (request.method != "HEAD") {
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::size_t>(
                         limits.maxAnswerBytes,
                         static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))));
  }
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  // libcurl sends a request again on a new connection when a reused one dies before the answer,
  // also when the server had read it, and without asking the seek callback when the request has
  // no body. A request that may make something therefore always opens a connection of its own:
  // a reset there is reported (as unconfirmed), never repeated.
  if (request.freshConnection) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (!request.sendsBody) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (request.method != "GET")
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &onRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, &state);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &onSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &state);
    if (request.method != "POST") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }
}

// The one timer of an attempt: what runs out, when, and the text it fails with.
struct Timer {
  SteadyTime deadline;
  milliseconds duration;
  std::string text;
  void arm(SteadyTime now, milliseconds limit, std::string message) {
    deadline = now + limit;
    duration = limit;
    text = std::move(message);
  }
};

}  // namespace

const char* redirectProtocols(std::string_view url) {
  // Schemes are case-insensitive ("Https:" is https). Only a request that is plainly http may
  // be sent on to http; anything else keeps its body and headers encrypted.
  const std::size_t colon = url.find(':');
  const bool plain =
      colon != std::string_view::npos && equalsIgnoreAsciiCase(url.substr(0, colon), "http");
  return plain ? "http,https" : "https";
}

namespace {

struct OneAnswer {
  TransportResponse response;
  std::string redirectUrl;  // the absolute address of a redirect's Location, if any
};

OneAnswer performOnce(const TransportRequest& request, const TransportLimits& limits) {
  SessionLease lease;
  CURLM* multi = (*lease).multi.get();
  CURL* easy = (*lease).easy.get();

  AttemptState state(request, limits);
  char* errorBuffer = (*lease).errorBuffer.data();
  errorBuffer[0] = '\0';
  const HeaderList headers = buildHeaders(request);
  configure(easy, request, limits, state, headers.get(), errorBuffer);

  if (limits.cancellation) limits.cancellation->throwIfCancelled();
  MultiMembership membership(multi, easy);
  // A cancel wakes the poll below at once; the registration ends before the membership does.
  std::optional<CancellationSignal::Registration> wake;
  if (limits.cancellation) {
    wake.emplace(limits.cancellation->onCancel([multi] { curl_multi_wakeup(multi); }));
  }

  enum class Phase { sending, awaitingAnswer, readingAnswer };
  Phase phase = limits.watched ? Phase::sending : Phase::awaitingAnswer;
  const milliseconds answerLimit = limits.watched ? 2 * limits.timeout : limits.timeout;
  Timer timer;
  SteadyTime now = std::chrono::steady_clock::now();
  if (limits.watched) {
    timer.arm(now, limits.stallLimit,
              "Nothing could be sent to " + limits.host + " for " +
                  wholeSeconds(limits.stallLimit) + " s");
  } else {
    timer.arm(now, limits.timeout,
              limits.host + " did not answer within " + wholeSeconds(limits.timeout) + " s");
  }
  curl_off_t uploaded = 0;

  int running = 1;
  for (;;) {
    const CURLMcode performed = curl_multi_perform(multi, &running);
    if (state.callbackFailure) std::rethrow_exception(state.callbackFailure);
    if (performed != CURLM_OK) throw HttpClientError(curl_multi_strerror(performed));
    if (limits.cancellation) limits.cancellation->throwIfCancelled();
    if (running == 0) break;

    now = std::chrono::steady_clock::now();
    if (state.headArrived && phase != Phase::readingAnswer) {
      phase = Phase::readingAnswer;
      timer.arm(now, answerLimit,
                limits.watched
                    ? limits.host + " did not finish its answer within " +
                          wholeSeconds(answerLimit) + " s"
                    : limits.host + " did not answer within " + wholeSeconds(answerLimit) + " s");
    } else if (phase == Phase::sending) {
      curl_off_t nowUploaded = 0;
      curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &nowUploaded);
      if (nowUploaded >= static_cast<curl_off_t>(request.body.size())) {
        phase = Phase::awaitingAnswer;
        timer.arm(now, answerLimit,
                  limits.host + " did not answer within " + wholeSeconds(answerLimit) +
                      " s of the upload");
      } else if (nowUploaded > uploaded) {
        // The connection took more data: the stall timer starts again.
        uploaded = nowUploaded;
        timer.arm(now, limits.stallLimit, timer.text);
      }
    }
    if (now >= timer.deadline) throw TimeoutFailure(timer.text, timer.duration);

    const auto remaining =
        std::chrono::duration_cast<milliseconds>(timer.deadline - now).count() + 1;
    // Short slices while sending, so that the stall timer sees every chunk the connection takes.
    const long slice = phase == Phase::sending ? 50 : 1000;
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(remaining, slice)),
                    nullptr);
  }

  CURLcode result = CURLE_OK;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  if (state.callbackFailure) std::rethrow_exception(state.callbackFailure);
  if (result != CURLE_OK) throwTransportError(result, easy, errorBuffer, limits);

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  OneAnswer answer{{static_cast<int>(status), std::move(state.headers), std::move(state.body)}, {}};
  if (isRedirect(answer.response.statusCode)) {
    const char* location = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      answer.redirectUrl = location;
    }
  }
  lease.markReusable();
  return answer;
}

bool isPlainHttp(std::string_view url) {
  return std::string_view(redirectProtocols(url)) != "https";
}

}  // namespace

bool sameOrigin(std::string_view first, std::string_view second) {
  const auto a = Url::parse(first);
  const auto b = Url::parse(second);
  if (!a || !b) return false;
  auto port = [](const Url& url) {
    return url.port.value_or(url.scheme == "https" ? 443 : url.scheme == "http" ? 80 : -1);
  };
  return a->scheme == b->scheme && a->host == b->host && port(*a) == port(*b);
}

TransportResponse performAttempt(const TransportRequest& request, const TransportLimits& limits) {
  constexpr int kMaxRedirects = 10;
  const bool mayLeaveOrigin = request.method == "GET" || request.method == "HEAD";
  TransportRequest hop = request;
  for (int redirects = 0;; ++redirects) {
    OneAnswer answer = performOnce(hop, limits);
    if (answer.redirectUrl.empty()) {
      answer.response.url = hop.url;
      return std::move(answer.response);
    }
    if (redirects >= kMaxRedirects) {
      throw HttpProtocolFailure("Maximum (" + std::to_string(kMaxRedirects) +
                                ") redirects followed");
    }
    const std::string next = answer.redirectUrl;
    const auto parsed = Url::parse(next);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
      throw HttpProtocolFailure("A redirect led to an address that is not http or https");
    }
    // An encrypted request never goes on unencrypted.
    if (parsed->scheme == "http" && !isPlainHttp(request.url)) {
      throw HttpProtocolFailure("A redirect from https to plain http was refused");
    }
    const bool leaves = !sameOrigin(hop.url, next);
    // A request that changes something was meant for its own server: another origin does not
    // get it, so the redirect is the answer.
    if (leaves && !mayLeaveOrigin) return std::move(answer.response);
    const int status = answer.response.statusCode;
    const bool toGet = (status == 303 && hop.method != "HEAD") ||
                       ((status == 301 || status == 302) && hop.method == "POST");
    // Following would send the request again, and the server may have made something before it
    // pointed elsewhere: like a lost answer, the request reached the server and its outcome is
    // not known.
    if (!toGet && hop.unrepeatable) {
      throw HttpProtocolFailure(limits.host + " answered with a redirect (HTTP " +
                                std::to_string(status) +
                                ") a request that may have made something; it was not sent again");
    }
    if (toGet) {
      // A read of where the server points: nothing is made by sending it again.
      hop.unrepeatable = false;
      hop.freshConnection = false;
      hop.method = "GET";
      hop.body = RequestBody();
      hop.sendsBody = false;
      std::erase_if(hop.headers, [](const auto& header) {
        return equalsIgnoreAsciiCase(header.first, "content-type");
      });
    } else if (hop.sendsBody && limits.onRewind) {
      limits.onRewind();
    }
    if (leaves) {
      // The caller's headers (keys, signatures, cookies) belong to the first server.
      std::erase_if(hop.headers, [](const auto& header) {
        return !equalsIgnoreAsciiCase(header.first, "user-agent");
      });
      hop.body = RequestBody();
      hop.sendsBody = false;
    }
    hop.url = next;
  }
}

}  // namespace tolvara
