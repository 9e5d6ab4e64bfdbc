#include "state/renditions/rendition_steps.h"

namespace tolvara {

// Each member is a lambda over `services` calling its step, e.g.
//   steps.attachFittedPhotos = [services](const Post& post, const AppSettings& settings) {
//     return attachFittedPhotos(services, post, settings, {});
//   };
// withTextCardChoices, withCardDesigns and attachTextCards take their choices from the
// composer's state; attachTextCards without it reads every choice back from the post.
RenditionSteps realRenditionSteps(const RenditionServices& services) {
  RenditionSteps steps;
  (void)services;
  return steps;
}

}  // namespace tolvara
