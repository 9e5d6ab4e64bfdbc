// The menu every post card offers (queue, activity, post details), and what its entries share:
// the delete confirmation, the summary toast after publishing and the move to another time.
// Every entry catches its failure and tells it.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/post.h"
#include "state/sign_in_risks.h"
#include "theme/icons.h"
#include "ui/compose/schedule_sheet.h"
#include "widgets/post_card.h"

class QWidget;

namespace tolvara {

class AppServices;

// What the menu reaches outside the page; tests replace any of these.
struct PostMenuHooks {
  std::function<void(const QString& location)> go;
  std::function<bool(QWidget*, const QString& title, const QString& message, const QString& confirm,
                     bool destructive)>
      confirm;
  // Shows the schedule sheet as set up for the stored post; default: the sheet itself.
  std::function<ScheduleChoice(QWidget*, const ScheduleSheetSetup& setup)> askSchedule;
  // Answers whether the move goes ahead although some networks may miss the post.
  std::function<bool(QWidget*, const std::vector<SignInRisk>&)> confirmRisks;
};

// Runs a UI action; anything it throws is told as "Could not " + `what` + ": " and the cleaned
// reason (when `context` still lives), and never leaves the slot that ran it.
void runGuarded(QWidget* context, const QString& what, const std::function<void()>& action);

// In order: "Edit", "Publish now", "Schedule"/"Reschedule", "Move to drafts", "Duplicate as new
// post", "Delete"; the first four only for drafts and scheduled posts, as each allows.
std::vector<PostMenuAction> postMenuActions(QWidget* context, AppServices& services,
                                            const Post& post, const PostMenuHooks& hooks = {});

// Asks, deletes, and asks again when a network still holds a copy; `done` gets whether the post
// was deleted. A failure is told as "Could not delete the post: " and the reason.
void confirmDeletePost(QWidget* context, AppServices& services, const Post& post,
                       std::function<void(bool deleted)> done = {},
                       const PostMenuHooks& hooks = {});

// "Posted to 2 · 1 failed", with the error icon when anything failed.
QString publishedSummary(const Post& post);
void showPublishedToast(QWidget* context, const Post& post);

// Publishes the stored post again (every target, or only `accountIds`) and tells the outcome.
void publishStoredPost(QWidget* context, AppServices& services, const Post& post,
                       std::optional<std::set<std::string>> accountIds = std::nullopt);

// The schedule sheet as it opens for a stored post: its time, and one row per target whose
// account and network are known.
ScheduleSheetSetup storedPostScheduleSetup(AppServices& services, const Post& post);
// The schedule sheet for a stored post: a time moves it (after the sign-in risks were accepted),
// "Remove schedule" moves it to the drafts.
void reschedulePost(QWidget* context, AppServices& services, const Post& post,
                    const PostMenuHooks& hooks = {});
void moveToDrafts(QWidget* context, AppServices& services, const Post& post);

}  // namespace tolvara
