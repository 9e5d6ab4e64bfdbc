// A scheduled post moved to another time, as rescheduling stores it and as the schedule sheet
// and the sign-in risks preview it.
#pragma once

#include "model/post.h"
#include "util/timestamp.h"

namespace tolvara {

// The post scheduled at `newTime`; targets with their own times move by the same shift, except
// those already published, handed off or skipped.
[[nodiscard]] Post rescheduledPost(const Post& post, Timestamp newTime, Timestamp now);

}  // namespace tolvara
