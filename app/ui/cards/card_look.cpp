#include "ui/cards/card_look.h"

#include <QDateTime>
#include <chrono>

#include "media/text_card.h"
#include "media/text_card_view.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"

namespace tolvara {

std::optional<MediaAttachment> textCardOfPreview(const TargetPreview& preview) {
  const auto first = preview.variant.mediaOfPart(0);
  if (!first.empty() && isTextCardPlaceholder(first.front())) return first.front();
  // A story-only target carries its card in the story's media.
  if (!preview.variant.storyMedia.empty() &&
      isTextCardPlaceholder(preview.variant.storyMedia.front()))
    return preview.variant.storyMedia.front();
  return std::nullopt;
}

Post composerPreviewPost(AppServices& services) {
  return services.composer()->notifier()->state().toPost(
      "preview",
      Timestamp(std::chrono::milliseconds(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch())),
      PostStatus::draft);
}

CardLook cardLookOfPreview(AppServices& services, const TargetPreview& preview) {
  CardLook look;
  look.descriptor = preview.descriptor;
  const Post post = services.composer()->notifier()->state().toPost(
      "preview",
      Timestamp(std::chrono::milliseconds(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch())),
      PostStatus::draft);
  look.words = QString::fromStdString(textCardText(post, preview.target));
  if (const auto card = textCardOfPreview(preview)) {
    const TextCardPainterInput input =
        textCardPainterInputOf(*card, preview.account.platformId, look.words);
    look.theme = input.theme;
    look.font = input.font;
    look.branded = input.branded;
    look.alignment = input.alignment;
    look.handle = input.byline;
    look.customFont = input.customFont;
  }
  return look;
}

}  // namespace tolvara
