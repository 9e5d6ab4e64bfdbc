#include "support/mastodon_workspace.h"

#include <QThreadPool>
#include <stdexcept>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "support/wait_until.h"
#include "widgets/toast.h"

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

MastodonWorkspace::MastodonWorkspace(bool signedIn) {
  previous_ = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", home_.path().toUtf8());
  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  auto storage =
      std::make_shared<AppStorage>(openAppStorage()->root(), [](std::chrono::milliseconds) {});
  AppServices::create(
      WorkspaceMode::real, storage, &guard_,
      [&](std::unique_ptr<AppServices> s) { services = std::move(s); }, [](const QString&) {},
      options);
  if (!waitUntil([&] { return services != nullptr; }))
    throw std::runtime_error("the workspace did not open");
  if (signedIn) server.grantToken(kFakeMastodonToken);
  addFakeMastodonAccount(*services, server);
  window.resize(1180, 900);
  layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  toasts = new ToastHost(&window);
}

MastodonWorkspace::~MastodonWorkspace() {
  // The page goes before the services it reads, and work on the pool before the workspace.
  delete page;
  QThreadPool::globalInstance()->waitForDone();
  services.reset();
  qputenv("XDG_DATA_HOME", previous_);
}

void MastodonWorkspace::show(QWidget* shown) {
  page = shown;
  layout->addWidget(page);
  window.show();
  settle();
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
  waitUntil([&] { return services->composer()->previews()->readiness().ready == 1; }, 5000);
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

QString MastodonWorkspace::toast() const {
  return toasts->showing() ? toasts->message() : QString();
}

bool MastodonWorkspace::waitShown(const std::function<bool()>& condition, int timeoutMs) {
  return waitUntil(
      [&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
      },
      timeoutMs);
}

void MastodonWorkspace::settle() {
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tolvara::testing_support
