#include "handoff/browser_job.h"

#include <gtest/gtest.h>

#include <regex>

namespace tolvara {
namespace {

using Hosts = std::vector<std::string>;

Timestamp at(int seconds, int micros = 0) {
  return Timestamp{std::chrono::seconds(1767268800 + seconds) + std::chrono::microseconds(micros)};
}

MediaAttachment attachment(const std::string& id, const std::string& path, const std::string& mime,
                           std::optional<std::string> fileName = std::nullopt,
                           bool generated = false) {
  MediaAttachment a;
  a.id = id;
  a.path = path;
  a.mimeType = mime;
  a.sizeBytes = 1234;
  a.fileName = std::move(fileName);
  a.generated = generated;
  return a;
}

TEST(BrowserJobHostsTest, AliasGroupsAndMissingAddresses) {
  struct Case {
    std::optional<std::string> page;
    std::string platform;
    Hosts hosts;
  };
  const std::vector<Case> cases = {
      {"https://www.pinterest.com/pin-builder/",
       "pinterest",
       {"www.pinterest.com", "pinterest.com"}},
      {"https://pinterest.com/pin-builder/", "pinterest", {"pinterest.com", "www.pinterest.com"}},
      {"https://twitter.com/compose", "x", {"twitter.com", "x.com", "mobile.twitter.com"}},
      {"https://www.youtube.com/upload",
       "youtube",
       {"www.youtube.com", "youtube.com", "m.youtube.com", "studio.youtube.com"}},
      {"https://Example.org/new", "blog", {"example.org"}},
      {std::nullopt, "x", {}},
      {"not an address", "x", {}},
      {"mailto:someone@example.org", "x", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(browserJobHosts(c.page, c.platform), c.hosts) << c.page.value_or("(none)");
  }
}

TEST(BrowserJobHostsTest, FilledPagesFollowTheExtensionsHostPatterns) {
  EXPECT_TRUE(extensionFillsPage("https://www.reddit.com/submit", "reddit"));
  EXPECT_TRUE(extensionFillsPage("https://studio.youtube.com/", "youtube"));
  EXPECT_TRUE(extensionFillsPage("https://someone.substack.com/publish", "substack"));
  EXPECT_TRUE(extensionFillsPage("https://x.com/compose/post", "x"));
  // A look-alike domain is not a subdomain.
  EXPECT_FALSE(extensionFillsPage("https://evilreddit.com/submit", "reddit"));
  EXPECT_FALSE(extensionFillsPage("https://reddit.com.evil.example/submit", "reddit"));
  EXPECT_FALSE(extensionFillsPage("https://example.org/", "blog"));
}

TEST(BrowserJobTest, MatchesHostOnlyOnItsOwnBareHosts) {
  BrowserJob job;
  job.hosts = browserJobHosts("https://www.tumblr.com/new/text", "tumblr");
  EXPECT_TRUE(job.matchesHost("tumblr.com"));
  EXPECT_TRUE(job.matchesHost(" WWW.Tumblr.COM "));
  EXPECT_FALSE(job.matchesHost("mytumblr.com"));
  EXPECT_FALSE(job.matchesHost(""));
  EXPECT_FALSE(job.matchesHost("www."));
  BrowserJob noPage;
  EXPECT_FALSE(noPage.matchesHost("tumblr.com"));
  EXPECT_EQ(bareHost("  https://WWW.Tumblr.com/new "), "tumblr.com");
}

TEST(BrowserJobTest, PrefersAndExpiry) {
  BrowserJob job;
  EXPECT_TRUE(job.prefers(std::nullopt));
  job.program = "/usr/share/applications/firefox-esr.desktop";
  EXPECT_TRUE(job.prefers("/usr/share/applications/Firefox-ESR.desktop"));
  EXPECT_FALSE(job.prefers("/usr/share/applications/chromium.desktop"));
  EXPECT_FALSE(job.prefers(std::nullopt));
  job.expiresAt = at(600);
  EXPECT_FALSE(job.isExpiredAt(at(599, 999999)));
  EXPECT_TRUE(job.isExpiredAt(at(600)));
}

TEST(BrowserJobTest, JsonKeepsTheExtensionsKeysAndOrder) {
  BrowserJob job;
  job.id = "j_0123456789abcdef";
  job.platformId = "pinterest";
  job.platformName = "Pinterest";
  job.url = "https://www.pinterest.com/pin-builder/";
  job.hosts = {"www.pinterest.com", "pinterest.com"};
  job.text = "Hello";
  job.snippets = {{"Title", "A title"}};
  job.media = browserJobMedia({attachment("m1", "media/m1.mp4", "video/mp4", "clip.mp4"),
                               attachment("m2", "media/m2.png", "image/png")},
                              [](const MediaAttachment& a) { return "bytes of " + a.id; });
  job.steps = std::vector<std::string>{"Open", "Post"};
  job.quickPost = true;
  job.details.tags = {"cats"};
  job.details.description = "Hello";
  job.details.artwork = ArtworkDetails{};
  job.createdAt = at(0, 123456);
  job.expiresAt = at(600, 999);
  const Json json = job.toJson();
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (Hosts{"id", "platformId", "platformName", "url", "hosts", "text", "title",
                         "snippets", "media", "steps", "quickPost", "autoPost", "description",
                         "tags", "artwork", "createdAt", "expiresAt"}));
  EXPECT_TRUE(json["title"].is_null());
  EXPECT_EQ(json["snippets"].dump(), R"([{"label":"Title","text":"A title"}])");
  EXPECT_EQ(json["media"].dump(),
            R"([{"index":0,"name":"clip.mp4","mimeType":"video/mp4","size":1234,"kind":"video"},)"
            R"({"index":1,"name":"m2.png","mimeType":"image/png","size":1234,"kind":"image"}])");
  EXPECT_EQ(json["createdAt"], "2026-01-01T12:00:00Z");
  EXPECT_EQ(json["expiresAt"], "2026-01-01T12:10:00Z");
  EXPECT_EQ(job.media[1].read(), "bytes of m2");
  EXPECT_FALSE(json.contains("program"));
}

TEST(BrowserJobTest, DetailsFromVariantAndThreadParts) {
  PostVariant variant;
  variant.text = "   ";
  variant.threadParts = {"one"};
  BrowserJob single;
  single.details = BrowserJobDetails::fromVariant(variant);
  EXPECT_FALSE(single.details.description);
  EXPECT_FALSE(single.toJson().contains("parts"));
  EXPECT_FALSE(single.toJson().contains("tags"));

  variant.text = "one";
  variant.threadParts = {"one", "two", "three"};
  variant.tags = {"a", "b"};
  BrowserJob thread;
  thread.details = BrowserJobDetails::fromVariant(variant);
  const Json json = thread.toJson();
  EXPECT_EQ(json["parts"], (Hosts{"one", "two", "three"}));
  EXPECT_EQ(json["description"], "one");
  EXPECT_EQ(json["tags"], (Hosts{"a", "b"}));
}

TEST(BrowserJobTest, QuizOptionsAndTheCorrectAnswersPosition) {
  struct Case {
    std::vector<std::string> options;
    PollKind kind;
    std::optional<std::int64_t> correct;
    const char* expected;  // the "poll" value, or nullptr for no key
  };
  const std::vector<Case> cases = {
      {{" ", "First", "", "Second"},
       PollKind::quiz,
       3,
       R"({"kind":"quiz","imageOptions":false,"options":["First","Second"],"correctIndex":1,"explanation":"Because"})"},
      {{" ", "First", "", "Second"},
       PollKind::quiz,
       2,
       R"({"kind":"quiz","imageOptions":false,"options":["First","Second"],"explanation":"Because"})"},
      {{"A", "B"},
       PollKind::quiz,
       7,
       R"({"kind":"quiz","imageOptions":false,"options":["A","B"],"explanation":"Because"})"},
      {{"A", "B"},
       PollKind::quiz,
       -1,
       R"({"kind":"quiz","imageOptions":false,"options":["A","B"],"explanation":"Because"})"},
      {{" A ", "B"},
       PollKind::poll,
       1,
       R"({"kind":"poll","imageOptions":false,"options":["A","B"]})"},
      {{" ", ""}, PollKind::poll, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    BrowserJob job;
    job.details.poll = PostPoll{.options = c.options,
                                .kind = c.kind,
                                .correctIndex = c.correct,
                                .explanation = std::string(" Because ")};
    const Json json = job.toJson();
    if (!c.expected) {
      EXPECT_FALSE(json.contains("poll"));
    } else {
      ASSERT_TRUE(json.contains("poll"));
      EXPECT_EQ(json["poll"].dump(), c.expected);
    }
  }
}

TEST(BrowserJobTest, FileNamesOfAttachments) {
  struct Case {
    MediaAttachment attachment;
    std::string name;
  };
  const std::vector<Case> cases = {
      {attachment("m1", "media/m1.png", "image/png", "Holiday.png"), "Holiday.png"},
      {attachment("m1", "media/m1.png", "image/png", ""), "m1.png"},
      {attachment("m2", "media/card", "image/png", std::nullopt, true), "TOLVARA card.jpg"},
      {attachment("m3", "media/clip", "video/mp4"), "m3.mp4"},
      {attachment("m4", "media.dir/noext", "image/jpeg"), "m4.jpg"},
      {attachment("m5", "media/m5.webm", "video/webm", std::nullopt, true), "TOLVARA card.webm"},
  };
  for (const auto& c : cases) EXPECT_EQ(browserJobFileName(c.attachment), c.name);
}

TEST(BrowserJobTest, StepsAndIds) {
  EXPECT_EQ(browserJobSteps("1. Open **Pins**\n2. Press **Post**\n"),
            (std::optional<Hosts>{{"Open **Pins**", "Press **Post**"}}));
  EXPECT_EQ(browserJobSteps("  \n"), std::nullopt);
  const std::regex form("^j_[0-9a-f]{16}$");
  const std::string a = newBrowserJobId();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, newBrowserJobId());
}

TEST(BrowserFamilyTest, NamesAndGuesses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Google Chrome", "chrome"},        {"Chromium", "chromium"},
      {"Microsoft Edge", "edge"},         {"Arc", "arc"},
      {" Firefox ESR ", "firefox"},       {"Brave Browser", "brave"},
      {"Ungoogled Chromium", "chromium"},
  };
  for (const auto& [name, family] : cases) EXPECT_EQ(browserFamily(name), family) << name;
  const std::vector<InstalledBrowser> installed = {
      {"/apps/chromium.desktop", "Chromium"}, {"/apps/google-chrome.desktop", "Google Chrome"}};
  EXPECT_EQ(guessInstalledBrowser(installed, "Chrome"), installed[1]);
  EXPECT_EQ(guessInstalledBrowser(installed, "Firefox"), std::nullopt);
}

TEST(BridgePortsTest, DescribedAsRuns) {
  EXPECT_EQ(describePorts({52772, 52773, 41772}), "52772 to 52773 and 41772");
  EXPECT_EQ(describePorts(std::vector<int>(kBrowserBridgePorts.begin(), kBrowserBridgePorts.end())),
            "52772 to 52779 and 41772 to 41779");
  EXPECT_EQ(describePorts({1, 3, 5}), "1, 3 and 5");
  EXPECT_EQ(describePorts({52772}), "52772");
  EXPECT_TRUE(isFallbackPort(41772));
  EXPECT_FALSE(isFallbackPort(52779));
}

}  // namespace
}  // namespace tolvara
