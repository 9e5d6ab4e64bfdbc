#include "state/renditions/rendition_steps.h"

namespace tolvara {

RenditionSteps realRenditionSteps(const RenditionServices& services) {
  RenditionSteps steps;
  // Each step is bound as a lambda over `services`, e.g.
  //   steps.attachFittedPhotos = [services](const Post& post, const AppSettings& settings) {
  //     return attachFittedPhotos(services, post, settings, {});
  //   };
  (void)services;
  return steps;
}

}  // namespace tolvara
