// What the customize sheet starts from and what it stores: texts and lines equal to the main
// post are not kept, the fields the sheet does not show survive a save, option values equal to
// their baseline are dropped, and a reset keeps the story placement and the target's own time.
#include <gtest/gtest.h>

#include "model/post_placement.h"
#include "state/composer/story_placements.h"
#include "state/composer/target_customization.h"

namespace tolvara {
namespace {

MediaAttachment mediaOf(std::string id) {
  MediaAttachment m;
  m.id = std::move(id);
  m.path = "/tmp/" + m.id + ".jpg";
  m.mimeType = "image/jpeg";
  return m;
}

ComposerState stateWithMedia() {
  ComposerState s;
  s.text = "Main words";
  s.title = "Main title";
  s.media = {mediaOf("a"), mediaOf("b"), mediaOf("c")};
  return s;
}

TargetPreview previewOf(PostOverrides overrides) {
  TargetPreview p;
  p.account.id = "acct";
  p.account.platformId = "mastodon";
  p.target.accountId = "acct";
  p.target.overrides = std::move(overrides);
  p.descriptor.id = "mastodon";
  p.descriptor.displayName = "Mastodon";
  return p;
}

PostOption choiceOption(std::string id, std::vector<std::string> aliases = {}) {
  PostOption o;
  o.id = std::move(id);
  o.label = "Who can reply";
  o.kind = PostOptionKind::choice;
  o.choices = {{"everyone", "Everyone"}, {"followers", "Followers"}, {"nobody", "Nobody"}};
  o.defaultValue = Json("everyone");
  o.scope = PostOptionScope::postOrAccount;
  o.aliases = std::move(aliases);
  return o;
}

TEST(TargetCustomization, SavingUnchangedFieldsStoresNothing) {
  const ComposerState s = stateWithMedia();
  const auto preview = previewOf({});
  const auto fields = customizeStart(s, preview, {});
  EXPECT_EQ(fields.text, "Main words");
  EXPECT_EQ(fields.title, "Main title");
  EXPECT_EQ(fields.media, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(customizedOverrides(s, "Main words", {}, fields, Json::object()).isEmpty());
}

TEST(TargetCustomization, TextAndLinesEqualToTheMainPostAreNotKept) {
  const ComposerState s = stateWithMedia();
  PostOverrides old;
  old.text = "An older version";
  old.title = "Own title";
  struct Case {
    const char* name;
    std::string text;
    std::string title;
    std::optional<std::string> storedText;
    std::optional<std::string> storedTitle;
  } cases[] = {
      {"typed back to the main text", "Main words", "Main title", std::nullopt, std::nullopt},
      {"main text with spaces around", "  Main words\n", " Main title ", std::nullopt,
       std::nullopt},
      {"own text, title trimmed", "Other words", "  Mine  ", "Other words", "Mine"},
      {"blank title is none", "Main words", "   ", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto fields = customizeStart(s, previewOf(old), {});
    EXPECT_EQ(fields.text, "An older version") << c.name;
    fields.text = c.text;
    fields.title = c.title;
    const auto saved = customizedOverrides(s, "Main words", old, fields, Json::object());
    EXPECT_EQ(saved.text, c.storedText) << c.name;
    EXPECT_EQ(saved.title, c.storedTitle) << c.name;
  }
}

TEST(TargetCustomization, SaveKeepsWhatTheSheetDoesNotShow) {
  const ComposerState s = stateWithMedia();
  PostOverrides old;
  old.text = "Own";
  old.link = "https://example.com/x";
  old.sensitive = true;
  old.storyMediaIds = std::vector<std::string>{"b"};
  old.excludedBlockIds = {"block-2"};
  old.scheduledAt = Timestamp{std::chrono::seconds(1'800'000'000)};
  old.extra = extraWithPlacement(Json::object(), PostPlacement::story);
  auto fields = customizeStart(s, previewOf(old), {});
  fields.media = {"c", "a"};
  const auto saved = customizedOverrides(s, "Main words", old, fields, old.extra);
  EXPECT_EQ(saved.link, old.link);
  EXPECT_EQ(saved.sensitive, std::optional<bool>(true));
  EXPECT_EQ(saved.storyMediaIds, old.storyMediaIds);
  EXPECT_EQ(saved.excludedBlockIds, old.excludedBlockIds);
  EXPECT_EQ(saved.scheduledAt, old.scheduledAt);
  EXPECT_TRUE(hasOwnPlacement(saved));
  EXPECT_EQ(saved.mediaIds, (std::vector<std::string>{"a", "c"})) << "in the post's order";

  fields.media = {"c", "b", "a"};
  EXPECT_FALSE(customizedOverrides(s, "Main words", old, fields, old.extra).mediaIds)
      << "every photo chosen again is no media list";
}

TEST(TargetCustomization, ResetKeepsThePlacementWithOrWithoutAnOwnTime) {
  PostOverrides own;
  own.text = "Own";
  own.visibility = Visibility::unlisted;
  own.extra = extraWithPlacement(Json::object(), PostPlacement::story);
  EXPECT_TRUE(customizeCanReset(own));
  for (const bool scheduled : {false, true}) {
    PostOverrides o = own;
    if (scheduled) o.scheduledAt = Timestamp{std::chrono::seconds(1'800'000'000)};
    const auto kept = customizeResetOverrides(o);
    EXPECT_FALSE(kept.text) << scheduled;
    EXPECT_FALSE(kept.visibility) << scheduled;
    EXPECT_EQ(placementOfExtra(kept.extra), PostPlacement::story) << scheduled;
    EXPECT_EQ(kept.scheduledAt, o.scheduledAt) << scheduled;
    EXPECT_FALSE(customizeCanReset(kept)) << "nothing left to reset";
  }
  EXPECT_TRUE(customizeResetOverrides(PostOverrides{.text = "x"}).isEmpty());
}

TEST(TargetCustomization, OptionValuesAreCoercedAndDroppedAtTheirBaseline) {
  PostOption reply = choiceOption("replyTo", {"reply_policy"});
  PostOption pick;
  pick.id = "cover";
  pick.kind = PostOptionKind::mediaSelection;
  PostOption count;
  count.id = "count";
  count.kind = PostOptionKind::number;
  const std::vector<PostOption> options{reply, pick, count};
  const std::vector<Json> baselines{Json("followers"), Json(), Json()};
  struct Case {
    const char* name;
    Json extra;
    Json expected;
  } cases[] = {
      {"equal to the account default", {{"replyTo", "followers"}}, Json::object()},
      {"alias moved to the id", {{"reply_policy", "nobody"}}, {{"replyTo", "nobody"}}},
      {"not a choice", {{"replyTo", "anyone"}}, Json::object()},
      {"media cut to the post", {{"cover", {"gone", "b"}}}, {{"cover", {"b"}}}},
      {"no media left", {{"cover", {"gone"}}}, Json::object()},
      {"number typed as text", {{"count", " 12 "}}, {{"count", 12}}},
      {"empty text field", {{"count", ""}}, Json::object()},
      {"false under an unknown key goes",
       {{"placement", "story"}, {"stray", false}},
       {{"placement", "story"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(customizedExtra(c.extra, options, baselines, {"a", "b"}, options), c.expected)
        << c.name;
  }
}

TEST(TargetCustomization, BaselineAndRememberedDefaults) {
  const PostOption reply = choiceOption("replyTo", {"reply_policy"});
  AppSettings settings;
  settings.discordMentionEveryone = false;
  PostOption mention;
  mention.id = "mentionEveryone";
  mention.defaultValue = Json(true);
  EXPECT_EQ(customizeBaseline(mention, "discord", {{"mentionEveryone", true}}, settings),
            Json(false))
      << "Discord's mention starts from the application setting";
  EXPECT_EQ(customizeBaseline(mention, "slack", {{"mentionEveryone", false}}, settings),
            Json(false));
  EXPECT_EQ(customizeBaseline(reply, "mastodon", Json::object(), settings), Json("everyone"));

  ConnectedAccount account;
  account.config = {{"postDefaults", {{"reply_policy", "nobody"}}}};
  const Json defaults = customizeAccountDefaults(account, {reply});
  EXPECT_EQ(defaults, (Json{{"replyTo", "nobody"}}));

  // The option's own default is not remembered: the account default is removed instead.
  auto remembered =
      rememberOptionDefaults(defaults, {{"replyTo", "everyone"}}, {reply}, {Json("nobody")});
  EXPECT_EQ(remembered.defaults, Json::object());
  EXPECT_EQ(remembered.extra, Json::object());
  remembered = rememberOptionDefaults(Json{{"reply_policy", "x"}}, {{"replyTo", "followers"}},
                                      {reply}, {Json("everyone")});
  EXPECT_EQ(remembered.defaults, (Json{{"replyTo", "followers"}}));
  EXPECT_EQ(remembered.extra, Json::object()) << "the post follows the account from now on";
}

}  // namespace
}  // namespace tolvara
