// The part of the workspace the rendition steps use. Every member is safe to use from the
// worker the steps run on.
#pragma once

#include <memory>

#include "adapters/adapter_registry.h"
#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "state/renditions/rendition_jobs.h"
#include "state/renditions/rendition_video.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"

namespace tolvara {

struct RenditionServices {
  std::shared_ptr<AppStorage> storage;
  std::shared_ptr<AccountRepository> accounts;
  std::shared_ptr<PostRepository> posts;
  std::shared_ptr<const AdapterRegistry> registry;
  std::shared_ptr<MediaLibrary> media;
  // Absent where the host has no video engine: steps that need one leave their media as they are.
  std::shared_ptr<RenditionVideo> video;
  // Where the steps make their independent files side by side; absent, each step makes them one
  // after another on its own thread.
  std::shared_ptr<RenditionJobs> jobs;
};

// The log the steps write to.
[[nodiscard]] inline Logger renditionLog() {
  return appLogger("renditions");
}

}  // namespace tolvara
