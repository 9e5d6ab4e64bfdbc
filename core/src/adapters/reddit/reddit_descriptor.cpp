#include "adapters/reddit/reddit_descriptor.h"

namespace tolvara {

PlatformDescriptor redditDescriptor() {
  PlatformDescriptor d;
  d.id = "reddit";
  d.displayName = "Reddit";
  d.iconKey = "reddit";
  d.homepage = "https://www.reddit.com";
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;

  TextRules& text = d.text;
  text.maxLength = 40'000;
  text.counting = CountingRule::utf16;
  text.maxTitleLength = 300;
  text.titleRequired = true;
  text.title = true;
  text.threads = false;
  text.contentWarnings = true;
  text.markdown = true;
  text.html = false;
  text.hashtags = false;
  text.tagField = false;
  text.countFullMentions = true;
  text.linkInText = false;
  text.note =
      "Every post goes to one subreddit (or your profile, u_yourname) and needs a title of up to "
      "300 characters. The body is Markdown, up to 40,000 characters. Hashtags mean nothing on "
      "Reddit. Subreddits can add their own rules (required flair, no links, title words).";

  MediaRules& media = d.media;
  media.maxImages = 20;
  media.maxVideos = 1;
  media.mixedMedia = false;
  media.imageMaxBytes = 20'971'520;
  media.videoMaxBytes = 1'073'741'824;
  media.maxVideoSeconds = 900;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.note =
      "One image (image post), 2-20 images (gallery) or one MP4/MOV video. JPEG, PNG and GIF "
      "only. Reddit Help states 20 MB per image and 1 GB / 15 minutes per video. No alt text "
      "through the API.";
  media.maxAudio = 0;
  media.audioAsLink = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {QuotaRule{.id = "reddit.requests_per_minute",
                        .limit = 100,
                        .window = std::chrono::seconds(60),
                        .note = "Reddit allows 100 API requests per minute per app (client ID). "
                                "TOLVARA counts one per post; a post with media uses up to 6 "
                                "requests",
                        .tier = PlatformTier::byokApi}};
  d.personalAccounts = true;
  d.requirements =
      "Any Reddit account. Automatic posting needs your own Reddit \"installed app\" (client ID). "
      "Since November 2025 Reddit approves new API apps by hand, so if you do not have one yet "
      "use hand-off.";
  d.pricing =
      "The Reddit API is free for personal, non-commercial use, up to 100 requests per minute per "
      "app. Hand-off is free because you press Post yourself.";
  d.docsPath = "docs/platforms/reddit.md";
  d.supportsScheduling = false;
  d.linkField = true;

  const std::set<PlatformTier> api{PlatformTier::byokApi};
  d.options = {
      PostOption{.id = "subreddit",
                 .label = "Subreddit",
                 .kind = PostOptionKind::text,
                 .help = "Empty: the account's default subreddit.",
                 .hint = "e.g. selfhosted (without r/)",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .aliases = {"sr"},
                 .apiField = "sr"},
      PostOption{.id = "flairId",
                 .label = "Flair ID",
                 .kind = PostOptionKind::text,
                 .help = "The ID of one of the subreddit's flairs.",
                 .hint = "Some subreddits require one",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = api,
                 .aliases = {"flair_id"},
                 .apiField = "flair_id"},
      PostOption{.id = "nsfw",
                 .label = "Mark as NSFW",
                 .kind = PostOptionKind::toggle,
                 .help = "A post marked sensitive is NSFW anyway.",
                 .defaultValue = false,
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = api,
                 .apiField = "nsfw"},
      PostOption{.id = "spoiler",
                 .label = "Mark as spoiler",
                 .kind = PostOptionKind::toggle,
                 .help = "A post with a content warning is a spoiler anyway.",
                 .defaultValue = false,
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = api,
                 .apiField = "spoiler"},
      PostOption{.id = "flairText",
                 .label = "Flair text",
                 .kind = PostOptionKind::text,
                 .help = "Your own words for a flair that allows them (up to 64 characters).",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .aliases = {"flair_text"},
                 .apiField = "flair_text"},
      PostOption{.id = "bodyAsComment",
                 .label = "Text as the first comment",
                 .kind = PostOptionKind::toggle,
                 .help = "Link, image and video posts have no text on Reddit. On: your text goes "
                         "out as your first comment.",
                 .defaultValue = true,
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = api},
      PostOption{.id = "sendReplies",
                 .label = "Reply notifications",
                 .kind = PostOptionKind::toggle,
                 .defaultValue = true,
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .aliases = {"sendreplies"},
                 .apiField = "sendreplies"},
      PostOption{.id = "resubmit",
                 .label = "Allow a link posted before",
                 .kind = PostOptionKind::toggle,
                 .help = "Off: Reddit refuses a link that is already in the subreddit.",
                 .defaultValue = true,
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .apiField = "resubmit"},
      PostOption{.id = "videogif",
                 .label = "Video as a GIF",
                 .kind = PostOptionKind::toggle,
                 .help = "A video plays as a silent, looping GIF.",
                 .defaultValue = false,
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .apiField = "kind: videogif"},
      PostOption{.id = "videoPoster",
                 .label = "Video poster (file path)",
                 .kind = PostOptionKind::text,
                 .help = "Not offered: a file path on this device. Without it TOLVARA makes a "
                         "plain dark poster, which Reddit replaces with a frame.",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::internal,
                 .tiers = api,
                 .apiField = "video_poster_url"}};
  return d;
}

}  // namespace tolvara
