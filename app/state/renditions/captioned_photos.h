// Photo (and video) copies with the post's words drawn on, for the networks that show no text
// beside a photo. The caption choices live only in those copies, so they are read back from them.
#pragma once

#include <QObject>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/caption_style.h"
#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "state/app_settings.h"
#include "state/renditions/rendition_result.h"
#include "state/renditions/rendition_services.h"
#include "util/json.h"

namespace tolvara {

// The networks whose photos can carry the post's words.
inline constexpr std::array<std::string_view, 2> kCaptionNetworks{"instagram", "tiktok"};

// Per platform id: whether the user wants the words written onto the photo.
using CaptionChoices = std::map<std::string, bool, std::less<>>;

// How long one caption picture may take before the photo goes without it.
inline constexpr std::chrono::milliseconds kCaptionDrawingLimit{20000};

struct CaptionedPhotoOptions {
  // Off when publishing a stored post: a captioned video is then only found again, never made,
  // so a publish does not wait for a video to be composed.
  bool composeVideos = true;
  // The caption style's JSON; none: the style recorded in the post, else the settings' style.
  std::optional<Json> style{};
  std::chrono::milliseconds drawingLimit = kCaptionDrawingLimit;
  // Whose thread paints the words (the UI thread, where the font and emoji state live); none:
  // the application object. The step itself must run on another thread.
  QObject* drawingContext = nullptr;
};

// Captions the media of each target that wants them. A copy whose key is unchanged is reused
// without drawing; copies no longer used are answered in `superseded`; a copy that cannot be
// made leaves its target as it was.
[[nodiscard]] RenditionResult attachCaptionedPhotos(const RenditionServices& services,
                                                    const Post& post, const AppSettings& settings,
                                                    const CaptionChoices& choices,
                                                    const CaptionedPhotoOptions& options = {});

// The style in force: from `style` when given, else the settings' caption style.
[[nodiscard]] CaptionStyle captionStyleFor(const std::optional<Json>& style,
                                           const AppSettings& settings);
// False for networks that take no captions; else the choice, or the settings' default.
[[nodiscard]] bool captionOnPhotoFor(std::string_view platformId, const AppSettings& settings,
                                     const CaptionChoices& choices);
// The style recorded in the post's first captioned copy; the default style when its copies
// record none; nothing for a post without captioned copies.
[[nodiscard]] std::optional<Json> captionStyleOfPost(const Post& post);
// The caption choices a post's renditions show, per platform id; `platformOf` maps an account
// id to its platform id (nothing for an unknown account).
[[nodiscard]] CaptionChoices captionChoicesOfPost(
    const Post& post,
    const std::function<std::optional<std::string>(const std::string& accountId)>& platformOf);
// The same with the accounts of the workspace.
[[nodiscard]] CaptionChoices captionChoicesOfSavedPost(const RenditionServices& services,
                                                       const Post& post);
// Media id to the words of the paragraph it belongs to, for a post whose media are bound to
// paragraphs on a network that shows them so; nothing when the target or the style has words
// of its own, or no medium keeps any words.
[[nodiscard]] std::optional<std::map<std::string, std::string>> paragraphCaptionWords(
    const Post& post, const PostTarget& target, const PlatformDescriptor& descriptor,
    const std::vector<MediaAttachment>& targetMedia, const CaptionStyle& style);
// The frame shape of a captioned video on a network that takes captions (9:16), else nothing.
[[nodiscard]] std::optional<double> videoFrameAspect(std::string_view platformId);
// Whether the host can compose captioned videos; false without a video engine.
[[nodiscard]] bool videoCaptionsSupportedProvider(const RenditionServices& services);

}  // namespace tolvara
