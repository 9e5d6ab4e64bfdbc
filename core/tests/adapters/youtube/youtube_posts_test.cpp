#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/youtube/youtube_fixture.h"
#include "adapters/youtube/youtube_posts_adapter.h"
#include "handoff/handoff_plan.h"

namespace tolvara {
namespace {

class YouTubePostsTest : public YouTubeFixture {
 protected:
  YouTubePostsAdapter posts;
};

TEST_F(YouTubePostsTest, ChannelsAreStoredAsHandlesOrChannelIds) {
  struct Case {
    std::string input;
    std::optional<std::string> stored;
    std::string error;  // the start of the refusal
  } const cases[] = {
      {"https://www.youtube.com/@kitefilms/posts", "@kitefilms", ""},
      {"youtube.com/channel/UCabcdefghijklmnopqrstuv", "channel/UCabcdefghijklmnopqrstuv", ""},
      {"https://m.youtube.com/@K%C3%A4the", "@Käthe", ""},
      {"kitefilms", "@kitefilms", ""},
      {"UCabcdefghijklmnopqrstuv", "channel/UCabcdefghijklmnopqrstuv", ""},
      {"  ", std::nullopt, ""},
      {"@ab", std::nullopt, "A YouTube handle is @ plus 3 to 30"},
      {"https://vimeo.com/@kites", std::nullopt, "That is not a youtube.com channel link"},
      {"https://notyoutube.com/@kites", std::nullopt, "That is not a youtube.com channel link"},
      {"https://www.youtube.com/c/Kites", std::nullopt, "Use your channel link (youtube.com/"},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(posts.parseChannel(c.input), c.stored) << c.input;
      EXPECT_TRUE(c.error.empty()) << c.input;
    } catch (const ConnectException& failure) {
      EXPECT_EQ(failure.message().rfind(c.error, 0), 0u) << c.input << ": " << failure.message();
      EXPECT_FALSE(c.error.empty()) << c.input;
      EXPECT_EQ(failure.field(), "channel");
    }
  }
  auto context = makeContext();
  const ConnectResult result =
      posts.connect(PlatformTier::handoff, {{"channel", "@kitefilms"}}, *context);
  EXPECT_EQ(result.account.displayName, "@kitefilms");
  EXPECT_EQ(result.account.id.rfind("youtube_posts:handoff:", 0), 0u);
  EXPECT_EQ(posts.postsTabUrl(result.account), "https://www.youtube.com/@kitefilms/posts");
  EXPECT_THROW((void)posts.connect(PlatformTier::byokApi, {}, *context), ConnectException);
  EXPECT_THROW(
      (void)posts.connect(PlatformTier::handoff, {{"label", std::string(81, 'x')}}, *context),
      ConnectException);

  // Publishing is always refused: this network is reached by hand only.
  const PublishResult refused = posts.publish(post("", "Hi", {}), result.account, {}, *context);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::unsupported);
  EXPECT_EQ(refused.error->message.rfind("YouTube Posts has no posting API", 0), 0u);
}

TEST_F(YouTubePostsTest, AQuizNamesItsCorrectAnswerAmongTheNonEmptyOnes) {
  ConnectedAccount account = handoffAccount();
  account.platformId = "youtube_posts";
  PostVariant v = post("", " Which? ", {});
  v.poll = PostPoll{.options = {"A", " ", "C"},
                    .kind = PollKind::quiz,
                    .correctIndex = 2,
                    .explanation = " Because. "};
  const HandoffPlan plan = *posts.buildHandoff(v, account);
  EXPECT_EQ(plan.steps,
            "1. On youtube.com select **Create** > **Create post** at the top of the page. (Add "
            "your channel to this account in TOLVARA and it opens your Posts tab directly.)\n"
            "2. Press Ctrl+V (⌘V on a Mac) to paste your question: it is on the clipboard.\n"
            "3. Choose the **quiz** option and add the 2 answers below (each has a copy button).\n"
            "4. Mark answer 2 as correct: \"C\".\n"
            "5. Paste the explanation below.\n"
            "6. Select **Post** (or the arrow next to it to schedule).");
  ASSERT_EQ(plan.snippets.size(), 3u);
  EXPECT_EQ(plan.snippets[1].label, "Answer 2 (correct)");
  EXPECT_EQ(plan.snippets[2].text, "Because.");
  EXPECT_EQ(plan.note,
            "YouTube has no link that opens a prefilled post, so your question is on the "
            "clipboard; copy the answers one by one below.");
  EXPECT_NE(plan.desktopSteps->find("adds your question, the quiz with its 2 answers, the "
                                    "correct answer and the explanation."),
            std::string::npos);

  // A text poll with two images: no image steps, and a warning.
  PostVariant poll = post("", "Q", {video("i1", 10, "image/png"), video("i2", 10, "image/png")});
  poll.poll = PostPoll{.options = {"x", "y"}};
  EXPECT_EQ(posts.buildHandoff(poll, account)->steps.find("image"), std::string::npos);
  EXPECT_TRUE(posts.buildHandoff(poll, account)->media.empty());
  bool warned = false;
  for (const auto& issue : posts.validate(poll, account)) {
    warned = warned || issue.code == "youtube_posts.poll_images";
  }
  EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace tolvara
