// What the post detail page takes from the other post screens (the post menu, deleting, the
// held-copies dialog, the target chip's words) and from the shared content widgets (schedule
// summary, run status, progress line). Each is reached through one function here, so the page
// itself does not change when those parts move.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/post.h"
#include "publish/publish_progress_tracker.h"
#include "theme/icons.h"
#include "widgets/post_card.h"
#include "widgets/tone.h"

namespace tolvara {

class AppServices;
class HeldCopiesException;
class TimeFormatting;

// The post menu's entries for this post; `go` moves to another location.
std::vector<PostMenuAction> postDetailMenuEntries(
    QWidget* context, AppServices& services, const Post& post,
    const std::function<void(const QString& location)>& go);

// Asks, then deletes the post; `done` gets whether it was deleted (failures are told).
void postDetailConfirmDelete(QWidget* context, AppServices& services, const Post& post,
                             std::function<void(bool deleted)> done);

// Shows which networks still hold copies of the post.
void postDetailHeldCopies(QWidget* context, AppServices& services, const HeldCopiesException& held);

// The one-line summary of a scheduled post, or nothing.
std::optional<QString> postDetailScheduleSummary(
    const Post& post, const TimeFormatting& time,
    const std::function<std::optional<std::string>(const std::string& accountId)>& networkOf);

// The chip words and tone of a target's state.
struct PostDetailChip {
  QString label;
  Tone tone = Tone::neutral;
};
PostDetailChip postDetailChipOf(TargetStatus status);

// The post's running publication, and one target's live progress line.
QWidget* makePostDetailRunStatus(AppServices& services, const Post& post, QWidget* parent);
QWidget* makePostDetailProgressLine(const TargetProgress& entry, Timestamp at, QWidget* parent);

}  // namespace tolvara
