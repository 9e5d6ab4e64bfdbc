// Hand-offs the browser extension completes by itself for runs nobody watches: which networks
// it may post to, and the note kept on a target when an automatic attempt ended without a
// confirmed post. The extension's job channel is not part of this build (the bridge is inert),
// so an unattended run leaves every hand-off to the user.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "util/cancellation_signal.h"

namespace tolvara {

class AppServices;
struct AppSettings;

enum class BrowserPostState { none, pressed, confirmed, user };
enum class BrowserAutomaticState { none, countdown, stopped, manual, otherPage };

// What the extension reports about a job it worked on.
struct BrowserFillResult {
  std::string jobId{};
  std::optional<std::string> page{};
  std::optional<std::string> message{};
  BrowserPostState posted = BrowserPostState::none;
  BrowserAutomaticState automatic = BrowserAutomaticState::none;
};

// The note for an attempt that did not end in a confirmed post; none when nothing is to say.
[[nodiscard]] std::optional<std::string> automaticHandoffNote(const BrowserFillResult& result,
                                                              const std::string& host);

// Whether the extension posts this account's network by itself: it can fill pages, the
// settings allow the network, and no other connected account is on the same network (a page
// is signed in to one of them only).
[[nodiscard]] bool automaticPostingAppliesTo(bool extensionFills, const AppSettings& settings,
                                             const ConnectedAccount& account,
                                             const std::vector<ConnectedAccount>& accounts);

// Completes the hand-offs of a finished run. Interactive runs, and every run while the
// extension cannot fill pages, keep their hand-offs for the user.
class AutomaticHandoff {
 public:
  explicit AutomaticHandoff(AppServices& services);
  void complete(const Post& post, std::shared_ptr<CancellationSignal> cancellation, bool background,
                std::function<void(Post)> done);

 private:
  AppServices& services_;
};

}  // namespace tolvara
