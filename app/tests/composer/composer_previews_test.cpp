#include <gtest/gtest.h>

#include "composer/composer_fixture.h"
#include "state/composer/composer_previews.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace composer_testing;
using testing_support::waitUntil;

const Timestamp kPreviewNow = Timestamp{} + std::chrono::hours(24 * 20000);

class ComposerPreviewsTest : public ::testing::Test {
 protected:
  ComposerWorld world;
  bool mediaHost = true;
  std::unique_ptr<ComposerNotifier> composer;
  std::unique_ptr<ComposerPreviews> previews;

  void start() {
    composer = std::make_unique<ComposerNotifier>(world.inputs());
    ComposerPreviews::Inputs in;
    in.accounts = [this]() -> const std::vector<ConnectedAccount>& { return world.accounts; };
    in.settings = [this]() -> const AppSettings& { return world.settings; };
    in.registry = [this] { return std::shared_ptr<const AdapterRegistry>(world.registry); };
    in.demo = [] { return false; };
    in.mediaHostConfigured = [this] { return mediaHost; };
    in.clock = [] { return kPreviewNow; };
    previews = std::make_unique<ComposerPreviews>(*composer, std::move(in));
  }
  const TargetPreview& previewOf(const std::string& accountId) {
    for (const auto& p : previews->previews()) {
      if (p.account.id == accountId) return p;
    }
    throw std::runtime_error("no preview for " + accountId);
  }
  static std::vector<std::string> codes(const TargetPreview& preview) {
    std::vector<std::string> out;
    for (const auto& issue : preview.issues) out.push_back(issue.code);
    return out;
  }
  static const ValidationIssue* issue(const TargetPreview& preview, const std::string& code) {
    for (const auto& i : preview.issues) {
      if (i.code == code) return &i;
    }
    return nullptr;
  }
  FakeNetwork& network(const std::string& id) {
    return static_cast<FakeNetwork&>(*world.registry->lookup(id));
  }
};

TEST_F(ComposerPreviewsTest, TextOnlyPostGoesAsACardWhereAPictureIsNeeded) {
  struct Case {
    bool cards;
    std::vector<std::string> plain;
    std::optional<std::string> words;  // the card sentence, none when no card
  } cases[] = {
      {true, {}, "Picsy needs an image, so your words go out as a TOLVARA text card"},
      {true, {"picsy"}, "Picsy needs an image, so your words go out as a plain text card"},
      {false, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    world.accounts = {account("p", "picsy"), account("f", "feedy")};
    world.settings.textCards = c.cards;
    world.settings.textCardPlainPlatforms = c.plain;
    start();
    composer->setText("Just words");
    const auto& picsy = previewOf("p");
    const auto* card = issue(picsy, "media.text_card");
    EXPECT_EQ(card != nullptr, c.words.has_value());
    if (card) {
      EXPECT_EQ(card->message, *c.words);
      ASSERT_EQ(picsy.variant.media.size(), 1u);
      EXPECT_TRUE(picsy.variant.media[0].generated);
      EXPECT_EQ(picsy.variant.media[0].path.rfind("textcard:dark", 0), 0u);
      EXPECT_FALSE(hasErrors(picsy.issues));
    } else {
      EXPECT_TRUE(hasErrors(picsy.issues)) << "no picture: the network refuses the post";
    }
    EXPECT_EQ(issue(previewOf("f"), "media.text_card"), nullptr) << "feedy takes text";
  }
}

TEST_F(ComposerPreviewsTest, BlankComposerShowsNoEmptyOrRequiredErrors) {
  world.accounts = {account("f", "feedy"), account("v", "vidsy")};
  world.settings.textCards = false;
  start();
  for (const auto& preview : previews->previews()) {
    for (const auto& code : codes(preview)) {
      EXPECT_EQ(code.find(".empty"), std::string::npos) << code;
      EXPECT_EQ(code.find("required"), std::string::npos) << code;
    }
  }
}

TEST_F(ComposerPreviewsTest, RepeatedIssuesShowOnceAndMissingMediaHostIsAnError) {
  world.accounts = {account("f", "feedy")};
  network("feedy").extraIssues = [](const PostVariant&) {
    return std::vector<ValidationIssue>{ValidationIssue::warning("x.twice", "Said twice"),
                                        ValidationIssue::warning("x.twice", "Said twice")};
  };
  auto needsHost = *world.registry->descriptor("chatty");
  needsHost.id = "hosty";
  needsHost.displayName = "Hosty";
  needsHost.media.needsPublicUrl = true;
  world.registry->add(std::make_shared<FakeNetwork>(needsHost, false));
  world.accounts.push_back(account("h", "hosty"));
  mediaHost = false;
  start();
  composer->setText("Photo post");
  composer->addMedia({medium("m")});
  const auto found = codes(previewOf("f"));
  EXPECT_EQ(std::count(found.begin(), found.end(), "x.twice"), 1);
  const auto* missing = issue(previewOf("h"), "media.host_missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->message, "Hosty needs a public media host (Settings → Media hosting)");
  EXPECT_EQ(missing->severity, IssueSeverity::error);
}

TEST_F(ComposerPreviewsTest, ReadinessCountsEnabledAccountsOnly) {
  world.settings.textCards = false;
  world.accounts = {account("f", "feedy"), account("p", "picsy"),
                    account("h", "chatty", true, PlatformTier::handoff),
                    account("off", "picsy", false)};
  start();
  composer->selectAccounts({"f", "p", "h", "off"});
  composer->setText("Words only");
  EXPECT_EQ(previews->readiness(), (ComposerReadiness{.ready = 1, .blocked = 1, .handoff = 1}));
}

TEST_F(ComposerPreviewsTest, SkipReasonsOnlyWithAutomaticTargets) {
  world.settings.textCards = false;
  world.accounts = {account("f", "feedy"), account("p", "picsy"), account("v", "vidsy")};
  start();
  composer->setText("Words");
  EXPECT_TRUE(previews->skipReasons().empty());
  composer->selectAutomatic();
  EXPECT_EQ(previews->skipReasons(),
            (std::map<std::string, std::string>{{"p", "Needs a photo"}, {"v", "Needs a video"}}));
}

TEST_F(ComposerPreviewsTest, AVersionEditResolvesOnlyThatAccountAndABurstRebuildsOnce) {
  world.accounts = {account("f", "feedy"), account("c", "chatty")};
  start();
  composer->setText("Shared words");
  (void)previews->previews();
  const int feedy = network("feedy").validations;
  const int chatty = network("chatty").validations;
  composer->setVersionText("c", "Chatty's own words");
  EXPECT_EQ(previewOf("c").variant.text, "Chatty's own words");
  EXPECT_EQ(network("feedy").validations, feedy) << "feedy's preview is reused";
  EXPECT_EQ(network("chatty").validations, chatty + 1);

  int signals = 0;
  QObject::connect(previews.get(), &ComposerPreviews::changed, [&] { ++signals; });
  composer->setText("a");
  composer->setText("ab");
  composer->setText("abc");
  ASSERT_TRUE(waitUntil([&] { return signals > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(network("feedy").validations, feedy + 1);
  EXPECT_EQ(previewOf("f").variant.text, "abc");
}

}  // namespace
}  // namespace tolvara
