#include "adapters/builtin/builtin_adapters.h"

#include "adapters/art/art_handoff_sites.h"
#include "adapters/art/deviantart_adapter.h"
#include "adapters/art/dribbble_adapter.h"
#include "adapters/art/flickr_adapter.h"
#include "adapters/art/inkbunny_adapter.h"
#include "adapters/art/pixelfed_adapter.h"
#include "adapters/audio_links.h"
#include "adapters/blogs_a/emdash_adapter.h"
#include "adapters/blogs_a/ghost_adapter.h"
#include "adapters/blogs_a/wordpress_adapter.h"
#include "adapters/blogs_a/writefreely_adapter.h"
#include "adapters/blogs_b/devto_adapter.h"
#include "adapters/blogs_b/hashnode_adapter.h"
#include "adapters/blogs_b/micropub_adapter.h"
#include "adapters/bluesky/bluesky_adapter.h"
#include "adapters/chat/discord_adapter.h"
#include "adapters/chat/matrix_adapter.h"
#include "adapters/chat/telegram_adapter.h"
#include "adapters/handoff_only/handoff_only_networks.h"
#include "adapters/lemmy/lemmy_adapter.h"
#include "adapters/linkedin/linkedin_adapter.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "adapters/meta/facebook_adapter.h"
#include "adapters/meta/instagram_adapter.h"
#include "adapters/meta/threads_adapter.h"
#include "adapters/misskey/misskey_adapter.h"
#include "adapters/nostr/nostr_adapter.h"
#include "adapters/pinterest/pinterest_adapter.h"
#include "adapters/reddit/reddit_adapter.h"
#include "adapters/tiktok/tiktok_adapter.h"
#include "adapters/tumblr/tumblr_adapter.h"
#include "adapters/video_sites/odysee_adapter.h"
#include "adapters/video_sites/video_handoff_sites.h"
#include "adapters/x/x_adapter.h"
#include "adapters/youtube/youtube_adapter.h"
#include "adapters/youtube/youtube_posts_adapter.h"

namespace tolvara {

namespace {

MastodonAdapterSettings mastodonSettings(const BuiltinAdapterServices& services) {
  MastodonAdapterSettings settings;
  settings.audioCover = audioCoverPartWith(services.imageCodec);
  return settings;
}

}  // namespace

std::vector<std::shared_ptr<PlatformAdapter>> builtinAdapters(
    const BuiltinAdapterServices& services) {
  // One line per network, in registry order; a network whose adapter is not written yet has
  // no line, and its line goes in at its place in that order.
  return {
      std::make_shared<MastodonAdapter>(mastodonSettings(services)),
      std::make_shared<BlueskyAdapter>(),
      std::make_shared<MisskeyAdapter>(),
      std::make_shared<NostrAdapter>(
          NostrAdapterSettings{.unconfirmed = services.nostrUnconfirmed}),
      std::make_shared<LemmyAdapter>(),
      std::make_shared<MatrixAdapter>(),
      std::make_shared<XAdapter>(),
      std::make_shared<ThreadsAdapter>(),
      std::make_shared<FacebookAdapter>(),
      std::make_shared<LinkedInAdapter>(),
      std::make_shared<RedditAdapter>(),
      std::make_shared<TumblrAdapter>(),
      std::make_shared<ParlerAdapter>(),
      std::make_shared<InstagramAdapter>(),
      std::make_shared<TikTokAdapter>(),
      std::make_shared<YouTubePostsAdapter>(),
      std::make_shared<PinterestAdapter>(),
      std::make_shared<SnapchatAdapter>(),
      std::make_shared<YouTubeAdapter>(),
      std::make_shared<RumbleAdapter>(),
      std::make_shared<OdyseeAdapter>(),
      std::make_shared<BitChuteAdapter>(),
      std::make_shared<TelegramAdapter>(TelegramAdapterSettings{.imageCodec = services.imageCodec}),
      std::make_shared<DiscordAdapter>(),
      std::make_shared<WhatsAppAdapter>(),
      std::make_shared<WordPressAdapter>(),
      std::make_shared<GhostAdapter>(
          GhostAdapterSettings{.audioCover = audioCoverPartWith(services.imageCodec)}),
      std::make_shared<EmDashAdapter>(),
      std::make_shared<WriteFreelyAdapter>(),
      std::make_shared<MicropubAdapter>(),
      std::make_shared<DevtoAdapter>(),
      std::make_shared<HashnodeAdapter>(),
      std::make_shared<SubstackAdapter>(),
      std::make_shared<LocalsAdapter>(),
      std::make_shared<GoogleBusinessAdapter>(),
      std::make_shared<DeviantArtAdapter>(),
      std::make_shared<DribbbleAdapter>(),
      std::make_shared<PixelfedAdapter>(),
      std::make_shared<FlickrAdapter>(),
      std::make_shared<InkbunnyAdapter>(),
      std::make_shared<BehanceAdapter>(),
      std::make_shared<ArtStationAdapter>(),
      std::make_shared<CaraAdapter>(),
      std::make_shared<PixivAdapter>(),
      std::make_shared<ItakuAdapter>(),
      std::make_shared<NewgroundsAdapter>(),
      std::make_shared<FurAffinityAdapter>(),
      std::make_shared<WeasylAdapter>(),
      std::make_shared<KofiAdapter>(),
      std::make_shared<ArtfolAdapter>(),
      std::make_shared<FiveHundredPxAdapter>(),
  };
}

std::shared_ptr<AdapterRegistry> builtinRegistry(const BuiltinAdapterServices& services) {
  return std::make_shared<AdapterRegistry>(builtinAdapters(services));
}

}  // namespace tolvara
