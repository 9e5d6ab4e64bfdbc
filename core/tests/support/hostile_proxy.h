// An HTTP/1.1 proxy for tests on 127.0.0.1 that sits between an adapter and a fake network
// server. It forwards every request (keeping the client's connections alive), counts the
// requests of each create step it forwards, and answers one armed step once the way a broken
// gateway or a hostile network would: a server failure after the fake made the post, a refusal,
// a reset, silence, an answer without an id or far too large, a hostile id, or a cancel of the
// run right after the answer. Addresses of the fake in its answers are turned into the proxy's,
// so that follow-up requests (an upload address, a status link) pass through it too.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tolvara::testing {

enum class HostileScenario {
  status502,
  status503,
  status504,
  status429,    // not forwarded: a definite refusal with "Retry-After: 1"
  resetFresh,   // forwarded, then the connection is reset without an answer
  resetReused,  // the same, only on a connection that already carried a request
  hang,         // forwarded, then no answer until the client gives up (at most 3 s, then reset)
  okWithoutId,  // the fake's status with the body "{}"
  hugeBody,     // 200 with a body of 50 MB
  slashId,      // every id of the answer replaced by "a/b"
  dotDotId,     // every id of the answer replaced by ".."
  cancelAfter,  // the fake's answer, then the armed callback runs before the client can finish it
  redirect307,  // forwarded, then "307 Temporary Redirect" to the same address
  redirect308,  // forwarded, then "308 Permanent Redirect" to the same address
};

[[nodiscard]] std::string_view scenarioName(HostileScenario scenario);
[[nodiscard]] const std::vector<HostileScenario>& allScenarios();

// One request of a network's create: matched by method, by a regular expression over the whole
// path (without its query) and, where one path serves several calls (GraphQL), by a regular
// expression found in the body. `idKeys` name where the answer carries ids: a plain name
// matches that key at any depth, a dotted path ("data.id", "*" for any element) matches from
// the root, "header:<name>" is a header of the answer, "header:<name>?<parameter>" one query
// parameter of the address in that header, and "xml:<element>" the text of an XML element.
// A step whose answer names nothing (an empty body) has no `idKeys` and says why in `noId`.
struct CreateStep {
  std::string name;
  std::string method = "POST";
  std::string path;
  std::vector<std::string> idKeys{"id"};
  std::string body{};
  std::string noId{};
  // The step makes something the client must never send twice: it opens a connection of its
  // own, so a reused connection never carries it.
  bool freshConnection = false;
};

struct StepCount {
  int forwarded = 0;  // requests of the step that reached the fake
  int accepted = 0;   // of those, answered 2xx by the fake
  int arrived = 0;    // requests of the step that arrived, forwarded or not
  int reused = 0;     // of those, the ones that came on a connection that had carried another
};

class HostileProxy {
 public:
  explicit HostileProxy(std::vector<CreateStep> steps);
  ~HostileProxy();
  HostileProxy(const HostileProxy&) = delete;
  HostileProxy& operator=(const HostileProxy&) = delete;

  // "http://127.0.0.1:<port>" of the proxy.
  [[nodiscard]] std::string base() const;
  // Where requests go: "http://127.0.0.1:<port>" of the fake. Set before the first request.
  void forwardTo(const std::string& upstream);
  // The scenario answers the first request of `step` (for resetReused: the first that comes on
  // a reused connection); `onFired` runs once it was answered (cancelAfter).
  void arm(const std::string& step, HostileScenario scenario, std::function<void()> onFired = {});

  [[nodiscard]] StepCount count(const std::string& step) const;
  // The armed step arrived and its request was picked for the scenario.
  [[nodiscard]] bool reached() const;
  // The scenario was injected: the answer of the picked request was changed, withheld or cut,
  // or (cancelAfter) the callback ran. For a hang it is known once the held request ended: it
  // waits for that. An answer holding no id at the step's `idKeys` is passed
  // on unchanged, and the fault has not fired.
  [[nodiscard]] bool fired() const;
  // Why a picked request's answer could not be spoiled, for a cell that did not fire.
  [[nodiscard]] std::string missed() const;
  // How long a held request (hang) went unanswered before its connection ended (the client
  // closed it, or the proxy's limit passed), as the proxy's socket saw it; zero when none was
  // held. Like fired() and missed(), it waits for a held request to end.
  [[nodiscard]] std::chrono::milliseconds held() const;
  // "METHOD target" of every request that arrived, in order; and of those after the armed answer.
  [[nodiscard]] std::vector<std::string> requests() const;
  [[nodiscard]] std::vector<std::string> requestsAfterFiring() const;

 private:
  struct Request;
  struct Answer;
  class Connection;

  void serve(int socket);
  void exchange(int socket);
  [[nodiscard]] std::optional<Answer> forward(const Request& request) const;
  [[nodiscard]] const CreateStep* stepOf(const Request& request) const;
  [[nodiscard]] std::string rewritten(std::string text) const;

  std::string upstreamAuthority_;  // "127.0.0.1:<port>" of the fake
  std::vector<CreateStep> steps_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};

  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  bool settling_ = false;  // a held request has not ended yet
  std::chrono::milliseconds held_{0};
  std::optional<std::string> armedStep_;
  HostileScenario scenario_ = HostileScenario::status502;
  std::function<void()> onFired_;
  bool reached_ = false;
  bool fired_ = false;
  std::string missed_;
  std::map<std::string, StepCount> counts_;
  std::vector<std::string> requests_;
  std::size_t firedAt_ = 0;  // requests_ index after the picked one
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace tolvara::testing
