#include "adapters/blogs_a/blog_post_options.h"

namespace tolvara::blog_common {

const std::set<PlatformTier>& blogApiTiers() {
  static const std::set<PlatformTier> tiers{PlatformTier::openApi, PlatformTier::byokApi};
  return tiers;
}

PostOption excerptOption() {
  return PostOption{.id = "excerpt",
                    .label = "Excerpt",
                    .kind = PostOptionKind::text,
                    .help = "A short summary for lists and previews.",
                    .surface = PostOptionSurface::more,
                    .tiers = blogApiTiers()};
}

PostOption slugOption() {
  return PostOption{.id = "slug",
                    .label = "Address (slug)",
                    .kind = PostOptionKind::text,
                    .help = "The last part of the post's address. Empty: made from the title.",
                    .hint = "my-post-title",
                    .surface = PostOptionSurface::more,
                    .tiers = blogApiTiers()};
}

PostOption featuredImageOption() {
  return PostOption{.id = "featuredImage",
                    .label = "First photo as the featured image",
                    .kind = PostOptionKind::toggle,
                    .help = "Off: every photo goes in the text.",
                    .defaultValue = Json(true),
                    .scope = PostOptionScope::postOrAccount,
                    .surface = PostOptionSurface::more,
                    .tiers = blogApiTiers()};
}

std::vector<PostOption> htmlTextOptions() {
  return {PostOption{.id = "html",
                     .label = "The text is HTML",
                     .kind = PostOptionKind::toggle,
                     .help = "On: the text goes in as written. Off: TOLVARA turns paragraphs and "
                             "links into HTML.",
                     .defaultValue = Json(false),
                     .surface = PostOptionSurface::more,
                     .tiers = blogApiTiers()},
          PostOption{.id = "format",
                     .label = "Text format",
                     .kind = PostOptionKind::text,
                     .help = "An older form of \"The text is HTML\" (\"html\"), still read.",
                     .surface = PostOptionSurface::internal,
                     .tiers = blogApiTiers()}};
}

}  // namespace tolvara::blog_common
