// A row on the post detail page for one account: its result, whatever actions fit its state
// (open, hand off, mark, retry) and, on error, the diagnostic info.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "model/connected_account.h"
#include "model/post.h"
#include "publish/publish_progress_tracker.h"

class QVBoxLayout;

namespace tolvara {

class AppServices;

// A small turning arc: an action or a load is running.
class PostDetailSpinner : public QWidget {
 public:
  explicit PostDetailSpinner(int size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int size_;
  int angle_ = 0;
};

// What a row shows besides the post and its target; the page keeps it across rebuilds.
struct PostDetailRowState {
  bool busy = false;
  bool detailsOpen = false;
};

struct PostDetailRowContext {
  std::optional<ConnectedAccount> account;
  std::optional<QString> network;  // the network's name; none for a removed account
  std::optional<TargetProgress> live;
  Timestamp liveAt{};
  bool postRunning = false;
  PostDetailRowState state;
  // Opens a web address; false when it was not opened.
  std::function<bool(const QString&)> openAddress;
  // Runs an action of the row: `run` starts it and calls its callback with the failure, if any.
  std::function<void(std::function<void(std::function<void(std::exception_ptr)>)> run)> runAction;
  std::function<void(bool open)> setDetailsOpen;
  // Told the post as an action of the row left it (it may be gone from the store right after).
  std::function<void(const Post&)> finished;
  // The post is no longer stored: the row only tells what happened and opens live posts.
  bool gone = false;
};

class PostDetailTargetRow : public QWidget {
  Q_OBJECT
 public:
  PostDetailTargetRow(AppServices& services, const Post& post, const PostTarget& target,
                      PostDetailRowContext context, QWidget* parent = nullptr);

 private:
  void addSentence(QVBoxLayout* column, const QString& text, const QString& key,
                   bool danger = false);
};

}  // namespace tolvara
