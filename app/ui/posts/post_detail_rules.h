// The sentences of the post detail page that follow from a post and its targets alone.
#pragma once

#include <QString>

#include <optional>
#include <utility>

#include "model/post.h"
#include "model/post_placement.h"
#include "model/publish_result.h"

namespace tolvara {

// "Posted as a story of 3 frames" / "Posted with a story of 1 frame".
QString copiesLabel(PostPlacement placement, int count);

// The opening of the "already live" sentence of a target that can resume: "The first post is",
// "The first 3 posts are", "The first part of the thread is", "The first 2 parts of the thread
// are".
QString liveCountOpening(const PostTarget& target);

// The label and moment of a target's time line ("Goes out", "Posted", "Handed off", "Last
// tried"), or nothing.
std::optional<std::pair<QString, Timestamp>> targetTimeLine(const Post& post,
                                                            const PostTarget& target);

// The technical details of an error as shown: kind, retryable, HTTP code and the raw answer
// (already cleaned); and as copied: message, kind and code, raw answer.
QString errorDetailsShown(const PublishError& error);
QString errorDetailsCopied(const PublishError& error);

}  // namespace tolvara
