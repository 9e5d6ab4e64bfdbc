// What the extension reports about a job, read from its JSON body: a report that leaves
// something out never claims more than it says, and wild values are held in range.
#include <gtest/gtest.h>

#include "platform/browser_bridge.h"

namespace tolvara {
namespace {

const BrowserFillReportContext kPlainJob{.jobId = "j_1", .host = "www.tumblr.com"};
const BrowserFillReportContext kQuickPostJob{
    .jobId = "j_1", .host = "www.tumblr.com", .quickPost = true};
const BrowserFillReportContext kAutoPostJob{
    .jobId = "j_1", .host = "www.tumblr.com", .autoPost = true, .claimedPage = "claimed-page-1"};

TEST(BrowserFillReport, ABodyWithoutAKnownStatusIsRefused) {
  for (const Json& body :
       {Json::object(), Json::array({"filled"}), Json("filled"),
        Json::object({{"status", "Filled"}}), Json::object({{"status", "done"}}),
        Json::object({{"status", true}}), Json::object({{"text", true}, {"media", 2}})}) {
    const auto report = readBrowserFillReport(body, kPlainJob);
    EXPECT_FALSE(report.result.has_value()) << body.dump();
    EXPECT_EQ(report.error, "status must be filled, partial or failed.") << body.dump();
  }
}

TEST(BrowserFillReport, ReadsEachPartAndCountsWhatIsMissingAsNotDone) {
  const std::string long400(400, 'a');
  struct Case {
    Json body;
    BrowserFillStatus status;
    bool text;
    int media;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {Json::object({{"status", "filled"}}), BrowserFillStatus::filled, false, 0, std::nullopt},
      {{{"status", "partial"}, {"text", true}, {"media", 2}},
       BrowserFillStatus::partial,
       true,
       2,
       std::nullopt},
      {{{"status", "failed"}, {"text", "true"}, {"media", "3"}},
       BrowserFillStatus::failed,
       false,
       0,
       std::nullopt},
      {{{"status", "filled"}, {"text", 1}, {"media", 1500}},
       BrowserFillStatus::filled,
       false,
       999,
       std::nullopt},
      {{{"status", "filled"}, {"media", -3}}, BrowserFillStatus::filled, false, 0, std::nullopt},
      {{{"status", "filled"}, {"media", 2.7}}, BrowserFillStatus::filled, false, 2, std::nullopt},
      {{{"status", "filled"}, {"media", 1e300}},
       BrowserFillStatus::filled,
       false,
       999,
       std::nullopt},
      {{{"status", "filled"}, {"message", "  Title not found \n"}},
       BrowserFillStatus::filled,
       false,
       0,
       "Title not found"},
      {{{"status", "filled"}, {"message", "   "}},
       BrowserFillStatus::filled,
       false,
       0,
       std::nullopt},
      {{{"status", "filled"}, {"message", 42}}, BrowserFillStatus::filled, false, 0, std::nullopt},
      {{{"status", "filled"}, {"message", long400}},
       BrowserFillStatus::filled,
       false,
       0,
       std::string(300, 'a') + "\u2026"},
  };
  for (const auto& c : cases) {
    const auto report = readBrowserFillReport(c.body, kPlainJob);
    ASSERT_TRUE(report.result.has_value()) << c.body.dump();
    const BrowserFillResult& result = *report.result;
    EXPECT_EQ(result.jobId, "j_1");
    EXPECT_EQ(result.page, "www.tumblr.com");
    EXPECT_EQ(result.status, c.status) << c.body.dump();
    EXPECT_EQ(result.text, c.text) << c.body.dump();
    EXPECT_EQ(result.media, c.media) << c.body.dump();
    EXPECT_EQ(result.message, c.message) << c.body.dump();
    EXPECT_EQ(result.posted, BrowserPostState::none);
    EXPECT_EQ(result.automatic, BrowserAutomaticState::none);
  }
  // A nothing-reported default is a failure, never a fill.
  EXPECT_EQ(BrowserFillResult{}.status, BrowserFillStatus::failed);
}

TEST(BrowserFillReport, PressedOnlyWhereTheJobAllowedPressing) {
  using P = BrowserPostState;
  struct Case {
    const char* posted;
    BrowserFillReportContext context;
    P expected;
  };
  const std::vector<Case> cases = {
      {"pressed", kPlainJob, P::none},       {"pressed", kQuickPostJob, P::pressed},
      {"pressed", kAutoPostJob, P::pressed}, {"confirmed", kPlainJob, P::confirmed},
      {"user", kPlainJob, P::user},          {"posted", kQuickPostJob, P::none},
      {"Confirmed", kQuickPostJob, P::none},
  };
  for (const auto& c : cases) {
    const auto report =
        readBrowserFillReport({{"status", "filled"}, {"posted", c.posted}}, c.context);
    ASSERT_TRUE(report.result.has_value());
    EXPECT_EQ(report.result->posted, c.expected) << c.posted;
  }
}

TEST(BrowserFillReport, AutomaticStateCountsOnlyFromThePageThatClaimedTheJob) {
  using A = BrowserAutomaticState;
  struct Case {
    std::optional<std::string> automatic;
    std::optional<std::string> page;
    BrowserFillReportContext context;
    A expected;
  };
  const std::vector<Case> cases = {
      // Jobs that do not post automatically have nothing to say about it.
      {"countdown", "claimed-page-1", kPlainJob, A::none},
      // Without a usable page id the reported state stands as it is.
      {"countdown", std::nullopt, kAutoPostJob, A::countdown},
      {"stopped", "short", kAutoPostJob, A::stopped},
      {std::nullopt, "bad page id!", kAutoPostJob, A::none},
      {"otherPage", std::nullopt, kAutoPostJob, A::none},
      // Another page than the one that claimed the job.
      {"countdown", "another-page", kAutoPostJob, A::otherPage},
      {"manual", "  claimed-page-1  ", kAutoPostJob, A::manual},
      {"stopped", "claimed-page-1", kAutoPostJob, A::stopped},
      {std::nullopt, "claimed-page-1", kAutoPostJob, A::manual},
      {"none", "claimed-page-1", kAutoPostJob, A::manual},
  };
  for (const auto& c : cases) {
    Json body = Json::object({{"status", "filled"}});
    if (c.automatic) body["automatic"] = *c.automatic;
    if (c.page) body["page"] = *c.page;
    const auto report = readBrowserFillReport(body, c.context);
    ASSERT_TRUE(report.result.has_value());
    EXPECT_EQ(report.result->automatic, c.expected) << body.dump();
  }
}

TEST(BrowserFillReport, PageIds) {
  EXPECT_TRUE(isBrowserPageId("abcd_EF-9"));
  EXPECT_TRUE(isBrowserPageId(std::string(64, 'x')));
  EXPECT_FALSE(isBrowserPageId(std::string(65, 'x')));
  EXPECT_FALSE(isBrowserPageId("seven77"));
  EXPECT_FALSE(isBrowserPageId("with space"));
  EXPECT_FALSE(isBrowserPageId("caf\xC3\xA9-page"));
}

}  // namespace
}  // namespace tolvara
