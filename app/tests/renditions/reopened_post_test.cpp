// A post saved with card, caption and design choices and opened again in the composer: the
// composer gets the choices back from what the save stored, and saving the unchanged post again
// finds every rendition under its key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>

#include "media/caption_style.h"
#include "media/rendition_keys.h"
#include "rendition_fixture.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_state.h"
#include "state/renditions/post_renditions.h"
#include "state/renditions/rendition_steps.h"
#include "state/renditions/text_cards.h"
#include "util/clock.h"

namespace tolvara {
namespace {

class ReopenedPost : public testing::RenditionFixture {
 protected:
  ReopenedPost() {
    auto needs = addNetwork("needs");
    needs->descriptor_.displayName = "Needs";
    needs->descriptor_.media.maxImages = 4;
    needs->descriptor_.media.imageTypes = {"image/jpeg", "image/png"};
    needs->descriptor_.media.mediaRequired = true;
    auto instagram = addNetwork("instagram");
    instagram->descriptor_.displayName = "Instagram";
    instagram->descriptor_.media.maxImages = 4;
    instagram->descriptor_.media.imageTypes = {"image/jpeg", "image/png"};
    known = {addAccount("a", "needs"), addAccount("ig", "instagram")};
    settings.fillFramePlatforms = {};  // the photo goes as it is, captioned
    photo = importMedia(testing::pngOf(400, 300), "Beach.png");
    photo.altText = "Waves";
  }

  // What the composer holds after the user made every choice the save keeps.
  ComposerState chosen() const {
    ComposerState state;
    state.text = "Low tide at dawn";
    state.media = {photo};
    state.selected = {"a", "ig"};
    // The card network goes without the photo, so its words go as a card.
    state.overrides["a"].mediaIds = std::vector<std::string>{};
    state.textCardTheme = TextCardTheme::light;
    state.textCardFont = TextCardFont::arial;
    state.textCardBranded = {{"needs", false}};
    state.textCardAlignment = TextCardAlignment::center;
    state.textCardHandle = {{"needs", false}};
    state.captionOnPhoto = {{"instagram", true}};
    state.captionStyle = CaptionStyle{}.copyWith({.placement = CaptionPlacement::top}).toJson();
    state.textCardEveryNetwork = true;
    state.textCardWithText = {{"needs", false}};
    state.textCardCustomFont = Json::object();  // no custom font, whatever the settings say
    state.textCardDesign = Json{{"kind", "text"}, {"template", "minimal"}};
    state.audioCardDesign = Json{{"kind", "audio"}, {"template", "minimal"}};
    state.textCardStyle =
        TextCardStyle{}.copyWith({.textPosition = TextCardTextPosition::top, .lineSpacing = 1.4});
    return state;
  }

  // The composer's save of `state` through the steps the application binds.
  Post save(const ComposerState& state) {
    const Post post = state.toPost("post-1", systemClock(), PostStatus::draft);
    return testing::onWorker([&] {
      return renditions.save(post, PostStatus::draft, state, settings,
                             [this](const Post& p) { posts->upsert(p); });
    });
  }

  ComposerNotifier composer() {
    ComposerInputs inputs;
    inputs.accounts = [this]() -> const std::vector<ConnectedAccount>& { return known; };
    inputs.settings = [this]() -> const AppSettings& { return settings; };
    inputs.registry = [this] { return std::shared_ptr<const AdapterRegistry>(registry); };
    inputs.posts = [] { return static_cast<const std::vector<Post>*>(nullptr); };
    inputs.updateSettings = [](const std::function<AppSettings(const AppSettings&)>&) {};
    inputs.withoutRenditions = [this](const Post& post) {
      return renditions.withoutRenditions(post);
    };
    return ComposerNotifier(std::move(inputs));
  }

  AppSettings settings;
  std::vector<ConnectedAccount> known;
  MediaAttachment photo;
  PostRenditions renditions{services, realRenditionSteps(services), [] { return AppSettings{}; },
                            Logger("renditions")};
};

TEST_F(ReopenedPost, HasItsChoicesBackAndASecondSaveMakesNoNewFile) {
  const ComposerState state = chosen();
  const Post first = save(state);
  // The save made a card for the card network and a captioned copy for Instagram.
  ASSERT_EQ(first.media.size(), 3u);
  const std::vector<std::string> filesAfterFirst = mediaFiles();

  ComposerNotifier notifier = composer();
  notifier.load(*posts->get("post-1"));
  const ComposerState& opened = notifier.state();

  EXPECT_EQ(opened.editingPostId, "post-1");
  EXPECT_EQ(opened.media, std::vector<MediaAttachment>{photo}) << "only the user's own media";
  EXPECT_EQ(opened.textCardTheme, state.textCardTheme);
  EXPECT_EQ(opened.textCardFont, state.textCardFont);
  EXPECT_EQ(opened.textCardBranded, state.textCardBranded);
  EXPECT_EQ(opened.textCardAlignment, state.textCardAlignment);
  EXPECT_EQ(opened.textCardHandle, state.textCardHandle);
  EXPECT_EQ(opened.captionOnPhoto, state.captionOnPhoto);
  EXPECT_EQ(opened.captionStyle, state.captionStyle);
  EXPECT_EQ(opened.textCardEveryNetwork, state.textCardEveryNetwork);
  EXPECT_EQ(opened.textCardWithText, state.textCardWithText);
  EXPECT_EQ(opened.textCardCustomFont, state.textCardCustomFont);
  EXPECT_EQ(opened.textCardDesign, state.textCardDesign);
  EXPECT_EQ(opened.audioCardDesign, state.audioCardDesign);
  EXPECT_EQ(opened.textCardStyle, state.textCardStyle);
  EXPECT_EQ(opened.textCardBackground, std::nullopt);
  // The choices are the composer's fields, not options of a version the user customised.
  ASSERT_TRUE(opened.overrides.contains("a"));
  EXPECT_EQ(opened.overrides.at("a").mediaIds, std::vector<std::string>{});
  EXPECT_EQ(opened.overrides.at("a").extra, Json::object());
  EXPECT_FALSE(opened.overrides.contains("ig"));

  const Post second = save(opened);
  EXPECT_EQ(second.media, first.media) << "every rendition found again under its key";
  EXPECT_EQ(second.targets, first.targets);
  EXPECT_EQ(mediaFiles(), filesAfterFirst) << "nothing drawn again, nothing deleted";
}

TEST_F(ReopenedPost, ABackgroundPhotoTakenAwayStaysAwayAtTheNextSave) {
  ComposerState state = chosen();
  state.textCardDesign = Json::object();  // the classic card, which shows the photo
  state.textCardBackground = Json{{"photo", photo.toJson()}};
  const Post first = save(state);
  const auto cardOf = [](const Post& post) -> const MediaAttachment* {
    for (const MediaAttachment& media : post.media)
      if (isRenderedTextCard(media)) return &media;
    return nullptr;
  };
  const MediaAttachment* withPhoto = cardOf(first);
  ASSERT_NE(withPhoto, nullptr);
  ASSERT_TRUE(withPhoto->renderParameters->contains("background"));

  ComposerNotifier notifier = composer();
  notifier.load(*posts->get("post-1"));
  ASSERT_TRUE(notifier.state().textCardBackground.has_value());
  // What the background sheet's "Colour" does.
  notifier.setTextCardBackground(std::nullopt);
  const Post second = save(notifier.state());

  const MediaAttachment* plain = cardOf(second);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->renderParameters->contains("background"));
  EXPECT_EQ(textCardBackgroundOfPost(second), std::nullopt);
  EXPECT_NE(plain->id, withPhoto->id) << "the card is drawn again, without the photo";
  QImage before(QString::fromStdString(withPhoto->path));
  QImage after(QString::fromStdString(plain->path));
  ASSERT_FALSE(after.isNull());
  EXPECT_NE(before, after);

  // And the next save of the stored post keeps it away.
  notifier.load(*posts->get("post-1"));
  EXPECT_EQ(notifier.state().textCardBackground, std::nullopt);
  const Post third = save(notifier.state());
  ASSERT_NE(cardOf(third), nullptr);
  EXPECT_FALSE(cardOf(third)->renderParameters->contains("background"));
}

TEST_F(ReopenedPost, APostWithoutRenditionsLeavesTheChoicesToTheSettings) {
  ComposerState state;
  state.text = "Just words";
  state.selected = {"ig"};
  save(state);

  ComposerNotifier notifier = composer();
  notifier.load(*posts->get("post-1"));
  const ComposerState& opened = notifier.state();
  EXPECT_EQ(opened.textCardTheme, std::nullopt);
  EXPECT_EQ(opened.textCardFont, std::nullopt);
  EXPECT_EQ(opened.textCardDesign, std::nullopt);
  EXPECT_EQ(opened.textCardCustomFont, std::nullopt);
  EXPECT_EQ(opened.captionStyle, std::nullopt);
  EXPECT_TRUE(opened.captionOnPhoto.empty());
  EXPECT_EQ(opened.textCardStyle, TextCardStyle{});
  EXPECT_EQ(opened.textCardEveryNetwork, false);
}

}  // namespace
}  // namespace tolvara
