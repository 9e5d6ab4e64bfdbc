#include "support/hostile_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <regex>
#include <stdexcept>

#include "util/ascii.h"
#include "util/json.h"

namespace tolvara::testing {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kHugeBody = 50 * 1024 * 1024;
constexpr std::string_view kHeaderKey = "header:";
constexpr std::string_view kXmlKey = "xml:";
// A request with a long time-out of its own (a large upload) is not waited out: after this
// silence the connection is reset, which the client sees as the same lost answer.
constexpr std::chrono::milliseconds kLongestHang{3000};

const std::string* header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoreAsciiCase(key, name)) return &value;
  }
  return nullptr;
}

// Headers that belong to one connection, never passed on.
bool hopByHop(std::string_view name) {
  for (std::string_view hop : {"connection", "keep-alive", "transfer-encoding", "content-length",
                               "expect", "proxy-connection", "te", "upgrade"}) {
    if (equalsIgnoreAsciiCase(name, hop)) return true;
  }
  return false;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// The first line and the header lines of a head.
std::pair<std::string, Headers> splitHead(const std::string& head) {
  Headers headers;
  std::size_t at = head.find("\r\n");
  const std::string first = head.substr(0, at);
  while (at != std::string::npos) {
    const std::size_t start = at + 2;
    at = head.find("\r\n", start);
    const std::string line = head.substr(start, at == std::string::npos ? at : at - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  }
  return {first, headers};
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::vector<std::string> dotted(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
    parts.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
  parts.push_back(path.substr(start));
  return parts;
}

// Every value under `key`, at any depth.
void replaceKey(Json& json, const std::string& key, const Json& with) {
  if (json.is_object()) {
    for (auto& [name, value] : json.items()) {
      if (name == key) {
        value = with;
      } else {
        replaceKey(value, key, with);
      }
    }
  } else if (json.is_array()) {
    for (auto& value : json) replaceKey(value, key, with);
  }
}

void replacePath(Json& json, const std::vector<std::string>& parts, std::size_t index,
                 const Json& with) {
  if (index == parts.size()) {
    json = with;
    return;
  }
  const std::string& part = parts[index];
  if (json.is_array()) {
    for (std::size_t i = 0; i < json.size(); ++i) {
      if (part == "*" || part == std::to_string(i)) replacePath(json[i], parts, index + 1, with);
    }
  } else if (json.is_object()) {
    for (auto& [name, value] : json.items()) {
      if (part == "*" || part == name) replacePath(value, parts, index + 1, with);
    }
  }
}

// The value of `parameter` in the query of `address`; false when it has none.
bool replaceQueryParameter(std::string& address, const std::string& parameter,
                           const std::string& with) {
  const std::size_t query = address.find('?');
  if (query == std::string::npos) return false;
  for (std::size_t at = query; at != std::string::npos; at = address.find('&', at + 1)) {
    const std::string key = address.substr(at + 1, parameter.size() + 1);
    if (key != parameter + "=") continue;
    const std::size_t start = at + 1 + key.size();
    const std::size_t end = address.find('&', start);
    address.replace(start, end == std::string::npos ? std::string::npos : end - start, with);
    return true;
  }
  return false;
}

// The text of every <element> of an XML body; false when it has none.
bool replaceXmlText(std::string& body, const std::string& element, const std::string& with) {
  const std::string open = "<" + element + ">";
  const std::string close = "</" + element + ">";
  bool replaced = false;
  for (std::size_t at = body.find(open); at != std::string::npos;
       at = body.find(open, at + open.size())) {
    const std::size_t start = at + open.size();
    const std::size_t end = body.find(close, start);
    if (end == std::string::npos) break;
    body.replace(start, end - start, with);
    replaced = true;
  }
  return replaced;
}

// "header:<name>" and "header:<name>?<parameter>" name the header <name>.
std::string headerNameOf(const std::string& key) {
  const std::string rest = key.substr(kHeaderKey.size());
  return rest.substr(0, rest.find('?'));
}

std::string reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 429:
      return "Too Many Requests";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

}  // namespace

std::string_view scenarioName(HostileScenario scenario) {
  switch (scenario) {
    case HostileScenario::status502:
      return "status502";
    case HostileScenario::status503:
      return "status503";
    case HostileScenario::status504:
      return "status504";
    case HostileScenario::status429:
      return "status429";
    case HostileScenario::resetFresh:
      return "resetFresh";
    case HostileScenario::resetReused:
      return "resetReused";
    case HostileScenario::hang:
      return "hang";
    case HostileScenario::okWithoutId:
      return "okWithoutId";
    case HostileScenario::hugeBody:
      return "hugeBody";
    case HostileScenario::slashId:
      return "slashId";
    case HostileScenario::redirect307:
      return "redirect307";
    case HostileScenario::redirect308:
      return "redirect308";
    case HostileScenario::dotDotId:
      return "dotDotId";
    case HostileScenario::cancelAfter:
      return "cancelAfter";
  }
  return "unknown";
}

const std::vector<HostileScenario>& allScenarios() {
  using S = HostileScenario;
  static const std::vector<HostileScenario> all{
      S::status502,   S::status503,   S::status504,   S::status429,  S::resetFresh,
      S::resetReused, S::hang,        S::okWithoutId, S::hugeBody,   S::slashId,
      S::dotDotId,    S::cancelAfter, S::redirect307, S::redirect308};
  return all;
}

struct HostileProxy::Request {
  std::string method;
  std::string target;
  std::string path;
  Headers headers;
  std::string body;
  bool keepAlive = true;
};

struct HostileProxy::Answer {
  int status = 0;
  std::string reason;
  Headers headers;
  std::string body;

  [[nodiscard]] std::string serialised(bool close) const {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& [name, value] : headers) {
      if (!hopByHop(name)) out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    return out + "\r\n" + body;
  }
};

// One socket, read through a buffer; every wait gives up when the proxy stops.
class HostileProxy::Connection {
 public:
  Connection(int socket, const std::atomic<bool>& stop) : socket_(socket), stop_(stop) {}

  bool fill() {
    while (!stop_) {
      pollfd poller{socket_, POLLIN, 0};
      const int ready = ::poll(&poller, 1, 50);
      if (ready < 0) return false;
      if (ready == 0) continue;
      char chunk[65536];
      const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    return false;
  }

  std::optional<std::string> until(std::string_view end) {
    for (;;) {
      if (const std::size_t at = buffer_.find(end); at != std::string::npos) {
        std::string part = buffer_.substr(0, at);
        buffer_.erase(0, at + end.size());
        return part;
      }
      if (!fill()) return std::nullopt;
    }
  }

  std::optional<std::string> take(std::size_t count) {
    while (buffer_.size() < count) {
      if (!fill()) return std::nullopt;
    }
    std::string part = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return part;
  }

  std::string rest() {
    while (fill()) {
    }
    return std::move(buffer_);
  }

  // A body as the headers frame it: chunked, counted, or (for an answer) up to the end.
  std::optional<std::string> body(const Headers& headers, bool toTheEnd) {
    if (const auto* coding = header(headers, "Transfer-Encoding");
        coding && asciiLower(*coding).find("chunked") != std::string::npos) {
      std::string out;
      for (;;) {
        const auto sizeLine = until("\r\n");
        if (!sizeLine) return std::nullopt;
        const std::size_t size = std::stoul(*sizeLine, nullptr, 16);
        if (size == 0) break;
        const auto chunk = take(size);
        if (!chunk || !until("\r\n")) return std::nullopt;
        out += *chunk;
      }
      for (;;) {  // trailers up to the empty line
        const auto trailer = until("\r\n");
        if (!trailer) return std::nullopt;
        if (trailer->empty()) break;
      }
      return out;
    }
    if (const auto* length = header(headers, "Content-Length")) return take(std::stoul(*length));
    return toTheEnd ? std::optional(rest()) : std::optional(std::string());
  }

  bool write(std::string_view data) {
    while (!data.empty()) {
      if (stop_) return false;
      pollfd poller{socket_, POLLOUT, 0};
      if (::poll(&poller, 1, 50) <= 0) continue;
      const ssize_t sent = ::send(socket_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Waits until the peer closes, the proxy stops or `limit` has passed, dropping what comes;
  // true when the peer closed.
  bool waitClosed(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd poller{socket_, POLLIN, 0};
      const int ready = ::poll(&poller, 1, 50);
      if (ready < 0) return false;
      if (ready == 0) continue;
      char chunk[4096];
      if (::recv(socket_, chunk, sizeof chunk, 0) <= 0) return true;
    }
    return false;
  }

  // The close that follows sends a reset in place of an orderly end.
  void reset() const {
    linger abort{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }

 private:
  int socket_;
  const std::atomic<bool>& stop_;
  std::string buffer_;
};

HostileProxy::HostileProxy(std::vector<CreateStep> steps) : steps_(std::move(steps)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0) {
    ::close(listener_);
    throw std::runtime_error("the proxy could not listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    while (!stop_) {
      pollfd poller{listener_, POLLIN, 0};
      if (::poll(&poller, 1, 50) <= 0) continue;
      const int socket = ::accept(listener_, nullptr, nullptr);
      if (socket < 0) continue;
      std::lock_guard lock(mutex_);
      threads_.emplace_back([this, socket] { serve(socket); });
    }
  });
}

HostileProxy::~HostileProxy() {
  stop_ = true;
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  ::close(listener_);
}

std::string HostileProxy::base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void HostileProxy::forwardTo(const std::string& upstream) {
  const std::size_t scheme = upstream.find("://");
  upstreamAuthority_ = upstream.substr(scheme == std::string::npos ? 0 : scheme + 3);
  if (const std::size_t slash = upstreamAuthority_.find('/'); slash != std::string::npos) {
    upstreamAuthority_.resize(slash);
  }
}

void HostileProxy::arm(const std::string& step, HostileScenario scenario,
                       std::function<void()> onFired) {
  std::lock_guard lock(mutex_);
  armedStep_ = step;
  scenario_ = scenario;
  onFired_ = std::move(onFired);
  reached_ = false;
  fired_ = false;
  missed_.clear();
}

StepCount HostileProxy::count(const std::string& step) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(step);
  return found == counts_.end() ? StepCount{} : found->second;
}

bool HostileProxy::reached() const {
  std::lock_guard lock(mutex_);
  return reached_;
}

bool HostileProxy::fired() const {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return !settling_; });
  return fired_;
}

std::string HostileProxy::missed() const {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return !settling_; });
  return missed_;
}

std::chrono::milliseconds HostileProxy::held() const {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return !settling_; });
  return held_;
}

std::vector<std::string> HostileProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> HostileProxy::requestsAfterFiring() const {
  std::lock_guard lock(mutex_);
  if (!reached_) return {};
  return {requests_.begin() + static_cast<std::ptrdiff_t>(firedAt_), requests_.end()};
}

const CreateStep* HostileProxy::stepOf(const Request& request) const {
  for (const auto& step : steps_) {
    if (equalsIgnoreAsciiCase(step.method, request.method) &&
        std::regex_match(request.path, std::regex(step.path)) &&
        (step.body.empty() || std::regex_search(request.body, std::regex(step.body)))) {
      return &step;
    }
  }
  return nullptr;
}

std::string HostileProxy::rewritten(std::string text) const {
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  replaceAll(text, upstreamAuthority_, own);
  const std::size_t colon = upstreamAuthority_.rfind(':');
  if (colon != std::string::npos) {
    replaceAll(text, "localhost" + upstreamAuthority_.substr(colon), own);
  }
  return text;
}

std::optional<HostileProxy::Answer> HostileProxy::forward(const Request& request) const {
  if (upstreamAuthority_.empty()) return std::nullopt;
  const std::size_t colon = upstreamAuthority_.rfind(':');
  const int port = std::stoi(upstreamAuthority_.substr(colon + 1));
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::optional<Answer> answer;
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    Connection fake(socket, stop_);
    std::string head = request.method + " " + request.target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : request.headers) {
      // The fake answers uncompressed, so that its addresses can be read and rewritten.
      if (!hopByHop(name) && !equalsIgnoreAsciiCase(name, "Accept-Encoding")) {
        head += name + ": " + value + "\r\n";
      }
    }
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
        request.method == "PATCH") {
      head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (fake.write(head) && fake.write(request.body)) {
      for (;;) {
        const auto answerHead = fake.until("\r\n\r\n");
        if (!answerHead) break;
        auto [first, headers] = splitHead(*answerHead);
        const std::size_t space = first.find(' ');
        const int status = std::stoi(first.substr(space + 1, 3));
        if (status >= 100 && status < 200) continue;  // interim answers
        const std::size_t reasonAt = first.find(' ', space + 1);
        Answer got{.status = status,
                   .reason = reasonAt == std::string::npos ? "" : first.substr(reasonAt + 1),
                   .headers = std::move(headers),
                   .body = {}};
        const bool bodiless = request.method == "HEAD" || status == 204 || status == 304;
        if (!bodiless) {
          auto body = fake.body(got.headers, true);
          if (!body) break;
          got.body = std::move(*body);
        }
        answer = std::move(got);
        break;
      }
    }
  }
  ::close(socket);
  return answer;
}

void HostileProxy::serve(int socket) {
  try {
    exchange(socket);
  } catch (const std::exception&) {
    // A request the proxy cannot read (a broken length or chunk) ends its connection.
  }
  ::close(socket);
}

void HostileProxy::exchange(int socket) {
  Connection client(socket, stop_);
  int carried = 0;
  bool open = true;
  while (open && !stop_) {
    const auto head = client.until("\r\n\r\n");
    if (!head) break;
    auto [first, headers] = splitHead(*head);
    Request request;
    const std::size_t space = first.find(' ');
    const std::size_t second = first.find(' ', space + 1);
    request.method = asciiUpper(first.substr(0, space));
    request.target = first.substr(space + 1, second - space - 1);
    request.path = request.target.substr(0, request.target.find('?'));
    request.headers = std::move(headers);
    if (const auto* connection = header(request.headers, "Connection")) {
      request.keepAlive = asciiLower(*connection).find("close") == std::string::npos;
    }
    auto body = client.body(request.headers, false);
    if (!body) break;
    request.body = std::move(*body);
    ++carried;

    const CreateStep* step = stepOf(request);
    bool armed = false;
    HostileScenario scenario{};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request.method + " " + request.target);
      scenario = scenario_;
      if (step) {
        StepCount& count = counts_[step->name];
        ++count.arrived;
        if (carried > 1) ++count.reused;
      }
      armed = step && armedStep_ == step->name && !reached_ &&
              (scenario != HostileScenario::resetReused || carried > 1);
      if (armed) {
        reached_ = true;
        firedAt_ = requests_.size();
        // Until a held request ends, what the proxy saw of it is not known yet.
        settling_ = scenario == HostileScenario::hang;
      }
    }
    // Whether the fault was injected is recorded where it is, before the client can see it; a
    // hang once the client has given up on it.
    auto record = [this](bool injected, std::string missed = {}) {
      {
        std::lock_guard lock(mutex_);
        fired_ = injected;
        missed_ = std::move(missed);
        settling_ = false;
      }
      settled_.notify_all();
    };
    bool injected = false;
    std::string missed;

    if (armed && scenario == HostileScenario::status429) {
      const Answer refusal{.status = 429,
                           .reason = reasonOf(429),
                           .headers = {{"Content-Type", "application/json"}, {"Retry-After", "1"}},
                           .body = R"({"error":"Too Many Requests"})"};
      record(true);
      open = client.write(refusal.serialised(!request.keepAlive)) && request.keepAlive;
      continue;
    }

    std::optional<Answer> answer = forward(request);
    if (step) {
      std::lock_guard lock(mutex_);
      StepCount& count = counts_[step->name];
      if (answer) ++count.forwarded;
      if (answer && answer->status >= 200 && answer->status <= 299) ++count.accepted;
    }
    if (!answer) {
      answer = Answer{.status = 502,
                      .reason = reasonOf(502),
                      .headers = {{"Content-Type", "text/plain"}},
                      .body = "The fake server did not answer."};
    } else {
      for (auto& entry : answer->headers) entry.second = rewritten(std::move(entry.second));
      answer->body = rewritten(std::move(answer->body));
    }

    if (armed) {
      using S = HostileScenario;
      switch (scenario) {
        case S::status502:
        case S::status503:
        case S::status504: {
          const int status = scenario == S::status502 ? 502 : scenario == S::status503 ? 503 : 504;
          answer = Answer{.status = status,
                          .reason = reasonOf(status),
                          .headers = {{"Content-Type", "text/html"}},
                          .body = "<html><body><h1>" + std::to_string(status) + " " +
                                  reasonOf(status) + "</h1></body></html>"};
          record(true);
          break;
        }
        case S::resetFresh:
        case S::resetReused:
          record(true);
          client.reset();
          open = false;
          continue;
        case S::hang: {
          // Fired once this side of the socket held the request without an answer until the
          // client closed its connection (or, for a request with a long time-out of its own,
          // until the proxy's limit); how long is measured here, not assumed.
          const auto holding = std::chrono::steady_clock::now();
          (void)client.waitClosed(kLongestHang);
          {
            std::lock_guard lock(mutex_);
            held_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - holding);
          }
          record(true);
          client.reset();
          open = false;
          continue;
        }
        case S::redirect307:
        case S::redirect308: {
          // The fake made the post; the answer points the client back at the same address.
          const int status = scenario == S::redirect307 ? 307 : 308;
          answer = Answer{.status = status,
                          .reason = reasonOf(status),
                          .headers = {{"Location", base() + request.target}},
                          .body = {}};
          record(true);
          break;
        }
        case S::okWithoutId: {
          // An answer that names nothing is already "OK without an id".
          if (step->idKeys.empty()) {
            missed = "the step has no id keys";
            break;
          }
          const std::string body = answer->body;
          const std::size_t headers = answer->headers.size();
          const auto* type = header(answer->headers, "Content-Type");
          answer->body =
              type && asciiLower(*type).find("json") != std::string::npos ? "{}" : std::string();
          for (const auto& key : step->idKeys) {
            if (!key.starts_with(kHeaderKey)) continue;
            std::erase_if(answer->headers, [&](const auto& entry) {
              return equalsIgnoreAsciiCase(entry.first, headerNameOf(key));
            });
          }
          injected = answer->body != body || answer->headers.size() != headers;
          if (!injected) missed = "the answer was already empty and had none of the id headers";
          break;
        }
        case S::hugeBody: {
          const std::string head =
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(kHugeBody) + "\r\n\r\n";
          const std::string chunk(1 << 16, ' ');
          record(true);
          bool writing = client.write(head);
          for (std::size_t sent = 0; writing && sent < kHugeBody; sent += chunk.size()) {
            writing = client.write(chunk);
          }
          open = false;
          continue;
        }
        case S::slashId:
        case S::dotDotId: {
          const std::string hostile = scenario == S::slashId ? "a/b" : "..";
          Json json = Json::parse(answer->body, nullptr, false);
          const Json before = json;
          for (const auto& key : step->idKeys) {
            if (key.starts_with(kHeaderKey)) {
              const std::string name = headerNameOf(key);
              const std::size_t query = key.find('?');
              for (auto& entry : answer->headers) {
                if (!equalsIgnoreAsciiCase(entry.first, name)) continue;
                if (query == std::string::npos) {
                  injected |= entry.second != hostile;
                  entry.second = hostile;
                } else {
                  injected |= replaceQueryParameter(entry.second, key.substr(query + 1), hostile);
                }
              }
            } else if (key.starts_with(kXmlKey)) {
              injected |= replaceXmlText(answer->body, key.substr(kXmlKey.size()), hostile);
            } else if (json.is_discarded()) {
              continue;
            } else if (key.find('.') == std::string::npos) {
              replaceKey(json, key, hostile);
            } else {
              replacePath(json, dotted(key), 0, hostile);
            }
          }
          if (!json.is_discarded() && json != before) {
            answer->body = json.dump();
            injected = true;
          }
          if (!injected) missed = "the answer held no id at the step's id keys";
          break;
        }
        case S::cancelAfter:
        case S::status429:
          break;
      }
    }

    if (armed && (scenario == HostileScenario::okWithoutId ||
                  scenario == HostileScenario::slashId || scenario == HostileScenario::dotDotId)) {
      record(injected, missed);
    }
    if (armed && scenario == HostileScenario::cancelAfter) {
      std::function<void()> fire;
      {
        std::lock_guard lock(mutex_);
        fire = onFired_;
      }
      record(static_cast<bool>(fire), fire ? "" : "nothing to call after the answer");
      // The whole answer, its end marked only by the close: the client holds every byte of it
      // but cannot finish reading before the callback ran, so the cancel always lands there,
      // after the network made the post and answered, and never after the run is over.
      std::string whole = "HTTP/1.1 " + std::to_string(answer->status) + " " + answer->reason +
                          "\r\nConnection: close\r\n";
      for (const auto& [name, value] : answer->headers) {
        if (!hopByHop(name)) whole += name + ": " + value + "\r\n";
      }
      // An answer that has no body ends with its head: there, the head's last line end waits.
      const bool bodiless = answer->status < 200 || answer->status == 204 || answer->status == 304;
      if (client.write(bodiless ? whole : whole + "\r\n" + answer->body) && fire) {
        fire();
        client.waitClosed(kLongestHang);
      }
      break;
    }
    open = client.write(answer->serialised(!request.keepAlive)) && request.keepAlive;
  }
}

}  // namespace tolvara::testing
