// Marks the requests a thread sends while a create that must not happen twice is under way.
// Inside one, the client never sends a request again once its bytes may have reached the server
// (the server may have made the post before it failed to answer): only a failure before anything
// was sent is tried again, or a request that carries its own guarantee (an idempotent method or
// an Idempotency-Key the server keys its creates by). The scope also remembers how its last
// write ended, so that the create's caller can tell a refusal from a create that may exist,
// whatever the code between the client and the caller made of the failure.
#pragma once

#include <string_view>

namespace tolvara {

// How the last write (POST, PUT or PATCH) sent inside a scope ended.
enum class CreateWrite {
  none,      // nothing written has reached the server
  refused,   // answered 4xx: the server says it did not make it
  accepted,  // answered 2xx or 3xx: the server says it made it
  unknown,   // answered 5xx, or the answer was lost after the request went out
};

class CreateScope {
 public:
  // `unrepeatable` false opens no scope (a create that is safe to repeat).
  explicit CreateScope(bool unrepeatable = true);
  ~CreateScope();
  CreateScope(const CreateScope&) = delete;
  CreateScope& operator=(const CreateScope&) = delete;

  // True while the calling thread is inside a scope.
  [[nodiscard]] static bool active();

  // The client reports every request it ends inside a scope: answered with `status`, or failed
  // without an answer (`reachedServer` false when not a byte of it can have arrived). Reads are
  // ignored; a write counts for every scope open on the thread.
  static void noteAnswer(std::string_view method, int status);
  static void noteLost(std::string_view method, bool reachedServer);
  // The caller read the last answer, though 2xx, as the network's documented word that nothing
  // was made (a GraphQL or RPC error, an XML "fail" status): a refusal like a 4xx.
  static void noteRefusedInAnswer();

  // How the last write of this scope that may have reached the server ended; `none` for a scope
  // that was not opened.
  [[nodiscard]] CreateWrite lastWrite() const { return lastWrite_; }

 private:
  static void note(std::string_view method, CreateWrite outcome);

  bool opened_;
  CreateScope* outer_ = nullptr;
  CreateWrite lastWrite_ = CreateWrite::none;
};

}  // namespace tolvara
