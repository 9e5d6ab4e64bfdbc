// Copies of photos reshaped to a network's photo rule (GIFs made videos where the rule wants
// that), shared between networks with equal rules and reused until the rule changes.
#pragma once

#include <optional>
#include <string_view>

#include "adapters/platform_adapter.h"
#include "model/connected_account.h"
#include "model/photo_fit.h"
#include "model/post.h"
#include "model/post_variant.h"
#include "state/app_settings.h"
#include "state/renditions/rendition_result.h"
#include "state/renditions/rendition_services.h"

namespace tolvara {

// Puts a fitted copy in place of each photo that breaks its target's rule, in the feed and story
// lists. A photo that cannot be fitted stays as it is; copies no target uses any more are
// answered as superseded, for the caller to delete once the post is stored.
[[nodiscard]] RenditionResult attachFittedPhotos(const RenditionServices& services,
                                                 const Post& post, const AppSettings& settings);

// The post without its derived copies (fitted photos, GIF videos, captioned and shrunk copies;
// sound copies stay), each target pointed at the sources again. A target whose list becomes the
// post's own media goes back to having no list; story lists are mapped but kept. No file is
// deleted: opening a post for editing must not lose the copies a later save can reuse.
[[nodiscard]] Post withoutFittedPhotos(const Post& post);

// The rule in force for the account and resolved variant: the network's own, narrowed to the
// network's full frame where the user chose to fill it. Adapters always answer a rule; one
// without limits leaves every photo as it is.
[[nodiscard]] PhotoFit effectivePhotoFit(const PlatformAdapter& adapter,
                                         const ConnectedAccount& account,
                                         const PostVariant& variant, const AppSettings& settings);

// Width over height of the network's whole frame (a TikTok video, an Instagram feed post or
// story); nothing for networks without one.
[[nodiscard]] std::optional<double> fullFrameAspect(std::string_view platformId,
                                                    const PostVariant& variant);

}  // namespace tolvara
