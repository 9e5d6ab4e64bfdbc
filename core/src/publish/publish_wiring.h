// Binds the engine's quota and variant seams to the core's own quota tracker and variant
// resolver, as the application's composition root does.
#pragma once

#include <memory>

#include "publish/publish_service.h"
#include "quota/quota_tracker.h"
#include "resolver/variant_resolver.h"

namespace tolvara {

void useQuotaTracker(PublishServiceDependencies& dependencies,
                     std::shared_ptr<QuotaTracker> tracker);
void useVariantResolver(PublishServiceDependencies& dependencies, VariantResolver resolver);

}  // namespace tolvara
