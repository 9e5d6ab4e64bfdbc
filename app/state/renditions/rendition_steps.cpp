#include "state/renditions/rendition_steps.h"

#include <set>

#include "state/composer/composer_state.h"
#include "state/renditions/captioned_photos.h"
#include "state/renditions/card_design_renditions.h"
#include "state/renditions/fitted_photos.h"
#include "state/renditions/shrunk_videos.h"
#include "state/renditions/sound_renditions.h"
#include "state/renditions/text_cards.h"

namespace tolvara {

RenditionSteps realRenditionSteps(const RenditionServices& services) {
  RenditionSteps steps;
  // The composer keeps its per-network choices by platform id.
  const TextCardChoiceKey keyOf =
      [accounts = services.accounts](const std::string& accountId) -> std::optional<std::string> {
    const auto account = accounts->get(accountId);
    if (!account) return std::nullopt;
    return account->platformId;
  };

  steps.withTextCardChoices = [keyOf](const Post& post, const ComposerState& choices,
                                      const AppSettings& settings) {
    return withTextCardChoices(post, choices.cardOnEveryNetwork(settings), keyOf,
                               choices.textCardStyle, choices.textCardWithText);
  };
  steps.withCardDesigns = [](const Post& post, const ComposerState& choices,
                             const AppSettings& settings) {
    return withCardDesigns(post, choices.audioCardDesignToSave(settings), choices.textCardDesign);
  };
  steps.withoutAudioRenditions = [](const Post& post, bool keepFiles) {
    return withoutAudioRenditions(post, {.keepFiles = keepFiles});
  };
  steps.attachTextCards = [services](const Post& post, const AppSettings& settings,
                                     const ComposerState* composer) {
    TextCardChoices choices;
    if (composer != nullptr) {
      choices.theme = composer->textCardTheme;
      choices.font = composer->textCardFont;
      choices.branded = composer->textCardBranded;
      choices.alignment = composer->textCardAlignment;
      choices.handle = composer->textCardHandle;
      // The composer's background decides, also when there is none: a photo taken away there
      // stays away, whatever the stored cards recorded.
      choices.background = composer->textCardBackground.value_or(Json::object());
      choices.customFont = composer->textCardCustomFont;
      choices.design = composer->textCardDesign;
      choices.cardStyle = composer->textCardStyle;
    }
    return attachTextCards(services, post, settings, choices);
  };
  steps.attachFittedPhotos = [services](const Post& post, const AppSettings& settings) {
    return attachFittedPhotos(services, post, settings);
  };
  steps.captionChoicesOfSavedPost = [services](const Post& post) {
    const CaptionChoices choices = captionChoicesOfSavedPost(services, post);
    return std::map<std::string, bool>(choices.begin(), choices.end());
  };
  steps.attachCaptionedPhotos = [services](const Post& post, const AppSettings& settings,
                                           const CaptionRun& run) {
    CaptionChoices choices;
    if (run.choices) {
      choices.insert(run.choices->begin(), run.choices->end());
    } else {
      choices = captionChoicesOfSavedPost(services, post);
    }
    return attachCaptionedPhotos(services, post, settings, choices,
                                 {.composeVideos = run.composeVideos, .style = run.style});
  };
  steps.attachAudioRenditions = [services](const Post& post, const AppSettings& settings,
                                           const AudioRun& run) {
    AttachAudioOptions options;
    options.render = run.render;
    return attachAudioRenditions(services, post, settings, options);
  };
  steps.attachShrunkVideos = [services](const Post& post, const AppSettings& settings,
                                        const ShrinkRun& run) {
    ShrinkOptions options;
    options.cancellation = run.cancellation;
    options.onProgress = run.onProgress;
    if (run.onlyAccountIds) {
      options.onlyAccountIds =
          std::set<std::string>(run.onlyAccountIds->begin(), run.onlyAccountIds->end());
    }
    return attachShrunkVideos(services, post, settings, options);
  };
  steps.withoutTextCards = [](const Post& post) { return withoutTextCards(post); };
  return steps;
}

}  // namespace tolvara
