// A post in a list (queue, activity, post detail): its status, its networks in publishing order,
// an actions menu, its title and text, when it goes or went out, and its first media. The card
// only shows; opening the post and the menu entries are the screen's.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "theme/icons.h"
#include "widgets/clamped_text.h"
#include "widgets/surfaces.h"
#include "widgets/time_formatting.h"

class QFont;
class QVBoxLayout;

namespace tolvara {

// One entry of a post's action menu. `action` runs when it is chosen; the card's handler (when
// given) hears the value as well.
struct PostMenuAction {
  QString value;
  QString label;
  TlIcon icon = TlIcon::more;
  bool destructive = false;
  std::function<void()> action{};
};

struct PostCardOptions {
  std::vector<ConnectedAccount> accounts{};
  std::vector<std::string> publishingOrder{};  // the settings' order of accounts
  TimeFormatting time{false, false};
  std::function<void()> onOpen{};
  std::vector<PostMenuAction> menuActions{};
  std::function<void(const QString& value)> onMenuAction{};
  std::optional<QDateTime> now{};  // the current time for the wording (tests)
  int mediaShown = 4;              // thumbnails before the rest is summed up
};

// The text a card shows: blank-line runs collapsed to one line break; for a post without text
// "2 attachments" / "1 attachment", and "(empty)" when there are no media either.
[[nodiscard]] QString postCardBody(const Post& post);
// The clock line: the scheduled moment or the last change, then the schedule summary.
[[nodiscard]] QString postCardWhen(const Post& post, const PostCardOptions& options);

class PostCard : public TlCard {
  Q_OBJECT
 public:
  PostCard(const Post& post, PostCardOptions options, QWidget* parent = nullptr);

  // Adds a widget under the card's content (chips and buttons of the activity page, notes).
  void addFooter(QWidget* footer);
  [[nodiscard]] const std::string& postId() const { return postId_; }

 private:
  std::string postId_;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace tolvara
