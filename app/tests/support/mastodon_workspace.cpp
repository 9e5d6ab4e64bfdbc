#include "support/mastodon_workspace.h"

#include <stdexcept>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "support/wait_until.h"

namespace tolvara::testing_support {

ConnectedAccount addFakeMastodonAccount(AppServices& services,
                                        const testing::FakeMastodonServer& server) {
  ConnectedAccount account{.id = "m", .platformId = "mastodon", .displayName = "Alice"};
  account.handle = "@alice@mastodon.test";
  account.config =
      Json{{"instance", server.base()},  {"domain", "mastodon.test"}, {"software", "mastodon"},
           {"softwareVersion", "4.3.2"}, {"maxCharacters", 500},      {"apiVersion", 2}};
  services.accountRepository()->upsert(account);
  services.secrets()->write(account.id, {{"access_token", kFakeMastodonToken}});
  services.accounts()->reload();
  if (!waitUntil([&] { return services.accounts()->byId(account.id).has_value(); }))
    throw std::runtime_error("the Mastodon account did not reach the account list");
  return account;
}

MastodonWorkspace::MastodonWorkspace(bool signedIn) : ScreenWorkspace(WorkspaceMode::real) {
  if (signedIn) server.grantToken(kFakeMastodonToken);
  addFakeMastodonAccount(*services, server);
}

MastodonWorkspace::~MastodonWorkspace() {
  // Runs still on the pool may be talking to the server, which goes before the base.
  close();
}

ComposerNotifier& MastodonWorkspace::composer() {
  return *services->composer()->notifier();
}

PostActions& MastodonWorkspace::actions() {
  return *services->composer()->actions();
}

void MastodonWorkspace::write(const std::string& text) {
  composer().setText(text);
  composer().selectAccounts({"m"});
  waitUntil([&] { return services->composer()->previews()->readiness().ready == 1; });
}

std::optional<Post> MastodonWorkspace::await(const std::function<void(PostActions::Done)>& action) {
  // Shared with the callback, which may still come after a wait that ran out.
  struct Answer {
    std::optional<Post> stored;
    bool done = false;
  };
  auto answer = std::make_shared<Answer>();
  action([answer](std::optional<Post> post, std::exception_ptr error) {
    if (!error) answer->stored = std::move(post);
    answer->done = true;
  });
  waitUntil([&] { return answer->done; }, 30000);
  return answer->stored;
}

}  // namespace tolvara::testing_support
