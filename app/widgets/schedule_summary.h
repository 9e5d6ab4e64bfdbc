// The one line under a scheduled post that says what already went out and who goes next:
// "1 published · Ada, Mastodon at 09:00 · 3 more later".
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "model/post.h"
#include "widgets/time_formatting.h"

namespace tolvara {

// A name for an account id; nothing when the account is gone.
using AccountNameOf = std::function<std::optional<QString>(const std::string& accountId)>;

// Nothing for a post that is not scheduled, or whose single time is all there is to say.
[[nodiscard]] std::optional<QString> scheduleSummary(const Post& post, const TimeFormatting& time,
                                                     const AccountNameOf& nameOf,
                                                     std::optional<QDateTime> now = std::nullopt);

}  // namespace tolvara
