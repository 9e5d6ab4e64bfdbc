// Hand-offs the browser extension completes by itself for runs nobody watches: which networks
// it may post to, which page it is given, the note kept on a target when an automatic attempt
// ended without a confirmed post, and the pass over a finished run's hand-offs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "model/post_variant.h"
#include "platform/browser_bridge.h"
#include "util/cancellation_signal.h"

namespace tolvara {

class AppServices;
struct AppSettings;

// The extension's message as a sentence: a full stop added unless it already ends one.
[[nodiscard]] std::string handoffAsSentence(const std::string& message);

// What to tell the user after an unconfirmed automatic attempt, if anything.
[[nodiscard]] std::optional<std::string> automaticHandoffNote(const BrowserFillResult& result,
                                                              const std::string& host);

// Whether the extension posts for this account unattended. It needs the fill ability and the
// network switched on, and this must be our only account there: a browser page holds a single
// sign-in, so with two we could post as the wrong one.
[[nodiscard]] bool automaticPostingAppliesTo(bool extensionFills, const AppSettings& settings,
                                             const ConnectedAccount& account,
                                             const std::vector<ConnectedAccount>& accounts);

// The https page of the plan the extension fills, or none.
[[nodiscard]] std::optional<std::string> automaticHandoffPage(const HandoffPlan& plan);

// Starts a one-shot wait that calls `expired` on the UI thread; the answer cancels it.
using HandoffTimerStart =
    std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

struct AutomaticHandoffOptions {
  // How long the extension has to answer (restarted each time it fetches the job).
  std::chrono::milliseconds replyWait = std::chrono::seconds(120);
  // How long a posting countdown the extension started may take to report.
  std::chrono::milliseconds countdownWait = std::chrono::seconds(240);
  // How long a quick-post job may stay filled in before the attempt gives up.
  std::chrono::milliseconds afterFillWait = std::chrono::seconds(120);
  // How long a countdown may still report after the run was cancelled.
  std::chrono::milliseconds stopWait = std::chrono::seconds(30);
  // Opens an address in the default browser; default the desktop's link opener.
  std::function<bool(const std::string& address)> openPage{};
  // Default: a Qt timer.
  HandoffTimerStart startTimer{};
};

// Completes the hand-offs of a finished run, one network after another. Interactive runs, and
// every run while the extension cannot fill pages, keep their hand-offs for the user. The pass
// keeps itself alive until it answered, so a temporary may start it.
class AutomaticHandoff {
 public:
  explicit AutomaticHandoff(AppServices& services, AutomaticHandoffOptions options = {});
  // `background` is true for runs the user did not start. Call on the UI thread; `done` gets
  // the post afterwards there.
  void complete(const Post& post, std::shared_ptr<CancellationSignal> cancellation, bool background,
                std::function<void(Post)> done);

 private:
  AppServices& services_;
  AutomaticHandoffOptions options_;
};

}  // namespace tolvara
