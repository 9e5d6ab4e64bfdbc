#include "ui/posts/post_detail_rules.h"

#include "util/enum_names.h"
#include "widgets/failure_text.h"

namespace tolvara {

QString copiesLabel(PostPlacement placement, int count) {
  if (placement == PostPlacement::story) {
    return QStringLiteral("Posted as a story of %1 frames").arg(count + 1);
  }
  return QStringLiteral("Posted with a story of %1 %2")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("frame") : QStringLiteral("frames"));
}

QString liveCountOpening(const PostTarget& target) {
  if (!target.result) return {};
  const auto& result = *target.result;
  const bool series = !result.seriesRemoteIds.empty() ||
                      (result.remoteId.has_value() && result.threadRemoteIds.empty());
  if (series) {
    const int n = static_cast<int>(result.seriesRemoteIds.size()) + 1;
    return n == 1 ? QStringLiteral("The first post is")
                  : QStringLiteral("The first %1 posts are").arg(n);
  }
  const int n = static_cast<int>(result.threadRemoteIds.size());
  return n == 1 ? QStringLiteral("The first part of the thread is")
                : QStringLiteral("The first %1 parts of the thread are").arg(n);
}

std::optional<std::pair<QString, Timestamp>> targetTimeLine(const Post& post,
                                                            const PostTarget& target) {
  switch (target.status) {
    case TargetStatus::pending: {
      if (post.status != PostStatus::scheduled || target.attempts > 0 || target.lastAttemptAt)
        return std::nullopt;
      const auto at =
          target.overrides.scheduledAt ? target.overrides.scheduledAt : post.scheduledAt;
      if (!at) return std::nullopt;
      return std::pair{QStringLiteral("Goes out"), *at};
    }
    case TargetStatus::published: {
      const auto at = target.result && target.result->publishedAt ? target.result->publishedAt
                                                                  : target.lastAttemptAt;
      if (!at) return std::nullopt;
      return std::pair{QStringLiteral("Posted"), *at};
    }
    case TargetStatus::handedOff:
      if (!target.lastAttemptAt) return std::nullopt;
      return std::pair{QStringLiteral("Handed off"), *target.lastAttemptAt};
    case TargetStatus::failed:
    case TargetStatus::cancelled:
      if (!target.lastAttemptAt) return std::nullopt;
      return std::pair{QStringLiteral("Last tried"), *target.lastAttemptAt};
    default:
      return std::nullopt;
  }
}

QString errorDetailsShown(const PublishError& error) {
  QString text = QStringLiteral("kind: ") +
                 QString::fromUtf8(enumName(error.kind).data(), enumName(error.kind).size());
  text += QStringLiteral("\nretryable: ") +
          (error.retryable ? QStringLiteral("true") : QStringLiteral("false"));
  if (error.statusCode) text += QStringLiteral("\nHTTP %1").arg(*error.statusCode);
  // A network's answer is shown as plain text, cleaned of addresses that may carry a token.
  if (error.raw && !error.raw->empty())
    text += QStringLiteral("\n\n") + cleanFailureText(*error.raw);
  return text;
}

QString errorDetailsCopied(const PublishError& error) {
  const QString kind = QString::fromUtf8(enumName(error.kind).data(), enumName(error.kind).size());
  return QString::fromStdString(error.message) + QLatin1Char('\n') + kind + QLatin1Char(' ') +
         (error.statusCode ? QString::number(*error.statusCode) : QString()) + QLatin1Char('\n') +
         (error.raw ? QString::fromStdString(*error.raw) : QString());
}

}  // namespace tolvara
