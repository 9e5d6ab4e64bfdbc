// What the composer's card previews, the card designer and the background sheet share about the
// card a preview shows: they all take it from here.
#pragma once

#include <QString>
#include <optional>

#include "fonts/caption_font_reference.h"
#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "publish/target_preview.h"
#include "values/setting_values.h"

namespace tolvara {

class AppServices;

// The card a preview's first part begins with, or none.
[[nodiscard]] std::optional<MediaAttachment> textCardOfPreview(const TargetPreview& preview);

// The composer's post as the previews show it: the words of every card come from it.
[[nodiscard]] Post composerPreviewPost(AppServices& services);

// The card the sheet previews, as the caller shows it.
struct CardLook {
  PlatformDescriptor descriptor;  // its id decides the card's size and safe area
  QString words;
  TextCardTheme theme = TextCardTheme::dark;  // the card without a photo
  TextCardFont font = TextCardFont::original;
  bool branded = true;
  TextCardAlignment alignment = TextCardAlignment::left;
  std::optional<QString> handle;
  std::optional<CaptionFontReference> customFont;
};

// The look of the card a preview shows, with the words of the post as it is being written.
[[nodiscard]] CardLook cardLookOfPreview(AppServices& services, const TargetPreview& preview);

}  // namespace tolvara
