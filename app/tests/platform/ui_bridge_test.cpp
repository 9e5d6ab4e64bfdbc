#include <gtest/gtest.h>

#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "platform/ui_bridge.h"

namespace tolvara {
namespace {

class ScriptedBridge : public UiBridge {
 public:
  explicit ScriptedBridge(HandoffAnswer answer) : answer_(std::move(answer)) {}
  bool interactive() const override { return true; }
  HandoffAnswer showHandoff(const HandoffPlan&, const ConnectedAccount&, const Post&,
                            const PostVariant&) override {
    ++shown;
    return answer_;
  }
  std::optional<std::string> askPaste(const std::string&,
                                      const std::optional<std::string>&) override {
    return "pasted";
  }
  int shown = 0;

 private:
  HandoffAnswer answer_;
};

class HandoffLauncherTest : public ::testing::Test {
 protected:
  void TearDown() override { UiBridge::reset(); }
  HandoffResult launch() {
    Post post;
    post.id = "post-1";
    ConnectedAccount account;
    account.id = "acct-1";
    return launcher.launch(HandoffPlan{}, account, post, PostVariant{});
  }
  std::vector<std::string> skips;
  AppHandoffLauncher launcher{[this](const std::string& postId, const std::string& accountId) {
    skips.push_back(postId + "|" + accountId);
  }};
};

TEST_F(HandoffLauncherTest, WithoutScreensEveryHandoffWaitsForLater) {
  const HandoffResult result = launch();
  EXPECT_EQ(result.outcome, HandoffOutcome::deferred);
  EXPECT_EQ(result.note, std::nullopt);
  EXPECT_TRUE(skips.empty());
  EXPECT_EQ(UiBridge::instance()->askPaste("http://127.0.0.1/cb", std::nullopt), std::nullopt);
}

TEST_F(HandoffLauncherTest, AnswersMapToOutcomes) {
  const struct {
    HandoffChoice choice;
    HandoffOutcome outcome;
    bool recordsSkip;
  } cases[] = {{HandoffChoice::posted, HandoffOutcome::launched, false},
               {HandoffChoice::later, HandoffOutcome::deferred, false},
               {HandoffChoice::skip, HandoffOutcome::deferred, true}};
  for (const auto& c : cases) {
    skips.clear();
    auto bridge = std::make_shared<ScriptedBridge>(HandoffAnswer{c.choice, "after lunch"});
    UiBridge::install(bridge);
    const HandoffResult result = launch();
    EXPECT_EQ(bridge->shown, 1);
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.outcome == HandoffOutcome::deferred) {
      EXPECT_EQ(result.note, "after lunch");
    }
    EXPECT_EQ(skips, c.recordsSkip ? std::vector<std::string>{"post-1|acct-1"}
                                   : std::vector<std::string>{});
  }
}

TEST(PublishHost, NoPublishHostAcceptsEveryRunAndReportsNothing) {
  auto host = createPublishHost();
  EXPECT_EQ(host, createPublishHost());
  EXPECT_TRUE(host->begin("run", "title", {{"a", "Mastodon", 10}}));
  EXPECT_EQ(host->readLastExitReason(), std::nullopt);
}

}  // namespace
}  // namespace tolvara
