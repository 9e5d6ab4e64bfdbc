// A real workspace whose one Mastodon account ("m", Alice) posts to the local fake server, with
// the composer's actions as a person would use them; and the account on its own, for fixtures
// that make their workspace themselves.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/connected_account.h"
#include "model/post.h"
#include "state/composer/post_actions.h"
#include "support/fake_mastodon_server.h"
#include "support/screen_workspace.h"

namespace tolvara {
class ComposerNotifier;
}  // namespace tolvara

namespace tolvara::testing_support {

inline constexpr const char* kFakeMastodonToken = "token-A";

// Stores the account "m" with its token for `server` and waits until the account list has it.
ConnectedAccount addFakeMastodonAccount(AppServices& services,
                                        const testing::FakeMastodonServer& server);

class MastodonWorkspace : public ScreenWorkspace {
 public:
  // `signedIn`: the server accepts the account's token from the start.
  explicit MastodonWorkspace(bool signedIn = true);
  ~MastodonWorkspace() override;

  ComposerNotifier& composer();
  PostActions& actions();
  // Writes the post for the account, as the compose page would.
  void write(const std::string& text);
  // Answers the stored post, or nothing when the action failed.
  std::optional<Post> await(const std::function<void(PostActions::Done)>& action);

  testing::FakeMastodonServer server;
};

}  // namespace tolvara::testing_support
