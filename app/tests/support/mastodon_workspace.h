// A real workspace whose one Mastodon account ("m", Alice) posts to the local fake server, in a
// temporary data folder, with an offscreen window and a toast host for the page under test; and
// the account on its own, for fixtures that make their workspace themselves.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/connected_account.h"
#include "model/post.h"
#include "state/composer/post_actions.h"
#include "support/fake_mastodon_server.h"

namespace tolvara {
class AppServices;
class ComposerNotifier;
class ToastHost;
}  // namespace tolvara

namespace tolvara::testing_support {

inline constexpr const char* kFakeMastodonToken = "token-A";

// Stores the account "m" with its token for `server` and waits until the account list has it.
ConnectedAccount addFakeMastodonAccount(AppServices& services,
                                        const testing::FakeMastodonServer& server);

class MastodonWorkspace {
 public:
  // `signedIn`: the server accepts the account's token from the start.
  explicit MastodonWorkspace(bool signedIn = true);
  ~MastodonWorkspace();
  MastodonWorkspace(const MastodonWorkspace&) = delete;
  MastodonWorkspace& operator=(const MastodonWorkspace&) = delete;

  // Puts the page into the window and shows it.
  void show(QWidget* shown);
  ComposerNotifier& composer();
  PostActions& actions();
  // Writes the post for the account, as the compose page would.
  void write(const std::string& text);
  // Answers the stored post, or nothing when the action failed.
  std::optional<Post> await(const std::function<void(PostActions::Done)>& action);
  QString toast() const;
  // Waits for what the page shows, dropping rebuilt widgets on the way.
  bool waitShown(const std::function<bool()>& condition, int timeoutMs = 10000);
  template <typename T>
  T* find(const QString& name) {
    return window.findChild<T*>(name);
  }
  // Also deletes the widgets of rebuilt lists, so finding by name sees only what is shown.
  void settle();

 private:
  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;

 public:
  testing::FakeMastodonServer server;
  std::unique_ptr<AppServices> services;
  QWidget window;
  QVBoxLayout* layout = nullptr;
  QWidget* page = nullptr;
  ToastHost* toasts = nullptr;
};

}  // namespace tolvara::testing_support
