// One account of a post as a chip: its face, name and how far the post got there. A chip opens
// the live post, starts the hand-off or explains a failure, as its state allows. The error
// dialog tells what went wrong, what to do, and offers Retry (after reconnecting when the
// sign-in ended).
#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "model/connected_account.h"
#include "model/post.h"
#include "model/publish_result.h"
#include "widgets/target_status_look.h"

class QDialog;

namespace tolvara {

class AppServices;
class TimeFormatting;

QString targetErrorAdvice(const std::optional<PublishError>& error);

enum class TargetChipTap { none, openLink, handoff, error };
TargetChipTap targetChipTap(const PostTarget& target);

QString targetChipTooltip(const Post& post, const PostTarget& target, const QString& network,
                          const TimeFormatting& time);

// What the chip and the error dialog reach outside; tests replace any of these.
struct TargetActionHooks {
  std::function<bool(const QString& address)> openLink;  // default: openWebAddress
  // Signs the account in again; `done` gets whether it worked. Default: go to the accounts page.
  std::function<void(QWidget*, const std::string& accountId, std::function<void(bool)> done)>
      reconnect;
  std::function<void(const QString& location)> go;
};

// Keyed "target-chip-" and the account id.
class TargetChip : public QAbstractButton {
  Q_OBJECT
 public:
  TargetChip(AppServices& services, const Post& post, const PostTarget& target,
             const ConnectedAccount& account, const QString& network, TargetActionHooks hooks,
             QWidget* parent = nullptr);
  // Empty if the account was deleted; such a chip is skipped when painting.
  static TargetChip* make(AppServices& services, const Post& post, const PostTarget& target,
                          TargetActionHooks hooks, QWidget* parent);

  QString label() const { return state_.label; }
  Tone tone() const { return state_.tone; }
  bool tappable() const { return tap_ != TargetChipTap::none; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void activate();
  AppServices& services_;
  Post post_;
  PostTarget target_;
  QString network_;
  TargetActionHooks hooks_;
  TargetStatusLook state_;
  TargetChipTap tap_;
};

// Opens the error dialog ("target-error-dialog") over `context` and returns it.
QDialog* showTargetError(QWidget* context, AppServices& services, const Post& post,
                         const PostTarget& target, const QString& network,
                         TargetActionHooks hooks = {});

// Publishes the post again for one account and tells what came of it.
void retryTarget(QWidget* context, AppServices& services, const Post& post,
                 const std::string& accountId, const QString& network);

// Finishes the hand-offs of these accounts one after another.
void runHandoffs(QWidget* context, AppServices& services, const std::string& postId,
                 std::vector<std::string> accountIds);

}  // namespace tolvara
