// The page of one post: what was sent, one row per destination with what happened there and
// the actions it allows, and the post-wide actions (the post menu and "Delete").
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "model/post.h"
#include "ui/posts/post_detail_target_row.h"
#include "ui/posts/post_menu.h"

class QVBoxLayout;

namespace tolvara {

class AppServices;
class PageBody;
class PostPageRebuild;

struct PostDetailHooks {
  // Back to an earlier location of the history ("/activity").
  std::function<void(const QString& location)> stepBackTo{};
  // Another location (the post menu's "Edit" opens the composer).
  std::function<void(const QString& location)> go{};
  // Opens a web address; default: http and https only, in the browser.
  std::function<bool(const QString& address)> openAddress{};
  // The post menu's questions; its `go` defaults to the one above.
  PostMenuHooks menu{};
};

class PostDetailScreen : public QWidget {
  Q_OBJECT
 public:
  PostDetailScreen(AppServices& services, QString postId, PostDetailHooks hooks = {},
                   QWidget* parent = nullptr);

  QString postId() const { return postId_; }
  // Builds the page again from the current state (changes arrive coalesced through this).
  void rebuild();

 private:
  PostMenuHooks menuHooks() const;
  void buildPost(QVBoxLayout* column, const struct Post& post);
  void buildTargets(QVBoxLayout* column, const Post& post, bool gone = false);
  void buildFinished(QVBoxLayout* column, const Post& post);
  void buildActions(QVBoxLayout* column, const Post& post);
  void runRowAction(const std::string& accountId,
                    std::function<void(std::function<void(std::exception_ptr)>)> run);

  AppServices& services_;
  QString postId_;
  PostDetailHooks hooks_;
  PageBody* body_ = nullptr;
  PostPageRebuild* rebuilds_ = nullptr;
  std::map<std::string, PostDetailRowState> rows_;  // by account id
  // The post as the last action of this page left it, shown if the retention then let it go.
  std::optional<Post> finished_;
};

}  // namespace tolvara
