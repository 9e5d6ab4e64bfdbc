#include "publish/publish_wiring.h"

namespace tolvara {

void useQuotaTracker(PublishServiceDependencies& dependencies,
                     std::shared_ptr<QuotaTracker> tracker) {
  dependencies.quotaFirstExceeded = [tracker](const ConnectedAccount& account,
                                              const PlatformDescriptor& descriptor,
                                              std::int64_t count) -> std::optional<QuotaExceeded> {
    const auto status = tracker->firstExceeded(account, descriptor, count);
    if (!status) return std::nullopt;
    return QuotaExceeded{.note = status->rule.note,
                         .used = status->used,
                         .limit = status->limit,
                         .resetAt = status->resetsAt};
  };
  dependencies.quotaRecord = [tracker](const ConnectedAccount& account,
                                       const PlatformDescriptor& descriptor, std::int64_t count) {
    tracker->record(account, descriptor, count);
  };
}

void useVariantResolver(PublishServiceDependencies& dependencies, VariantResolver resolver) {
  dependencies.resolve = [resolver](const Post& post, const PostTarget& target,
                                    const PlatformDescriptor& descriptor,
                                    const ConnectedAccount& account, bool delegateSchedule) {
    return resolver.resolve(post, target, descriptor, account, delegateSchedule);
  };
}

}  // namespace tolvara
