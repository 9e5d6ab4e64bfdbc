#include "state/automatic_handoff.h"

#include <algorithm>

#include "state/app_services.h"
#include "state/app_settings.h"

namespace tolvara {

namespace {

std::string handoffAsSentence(const std::string& message) {
  for (const char* stop : {".", "!", "?", "…"}) {
    if (message.ends_with(stop)) return message;
  }
  return message + ".";
}

}  // namespace

std::optional<std::string> automaticHandoffNote(const BrowserFillResult& result,
                                                const std::string& host) {
  switch (result.posted) {
    case BrowserPostState::confirmed:
    case BrowserPostState::user:
      return std::nullopt;
    case BrowserPostState::pressed:
      return "Post was pressed on " + host +
             ", but the post was not seen going up. Check the page before you post it again.";
    case BrowserPostState::none:
      break;
  }
  switch (result.automatic) {
    case BrowserAutomaticState::none:
      return "Filled in on " + host +
             ", but that TOLVARA extension is older than 1.1.0 and does not post by itself. If "
             "you posted it there yourself, mark it as posted.";
    case BrowserAutomaticState::countdown:
      return "The TOLVARA extension started posting on " + host +
             " but did not report back. Check the page before you post it again.";
    case BrowserAutomaticState::stopped:
      return "Automatic posting was stopped on " + host +
             " before Post was pressed. If you posted it there yourself, mark it as posted.";
    case BrowserAutomaticState::manual: {
      std::string note = "Not posted automatically.";
      if (result.message && !result.message->empty()) {
        note += " " + handoffAsSentence(*result.message);
      }
      return note + " It was left filled in on " + host +
             ": if you posted it there yourself, mark it as posted.";
    }
    case BrowserAutomaticState::otherPage:
      break;
  }
  return std::nullopt;
}

bool automaticPostingAppliesTo(bool extensionFills, const AppSettings& settings,
                               const ConnectedAccount& account,
                               const std::vector<ConnectedAccount>& accounts) {
  if (!extensionFills || !settings.postsHandoffAutomatically(account.platformId)) return false;
  return std::none_of(accounts.begin(), accounts.end(), [&](const ConnectedAccount& other) {
    return other.id != account.id && other.platformId == account.platformId;
  });
}

AutomaticHandoff::AutomaticHandoff(AppServices& services) : services_(services) {}

void AutomaticHandoff::complete(const Post& post, std::shared_ptr<CancellationSignal>, bool,
                                std::function<void(Post)> done) {
  // Without a job channel to the extension no attempt can be made (extensionFillsHandoffs is
  // never true here): the targets keep awaiting the user, without a note.
  done(post);
}

}  // namespace tolvara
