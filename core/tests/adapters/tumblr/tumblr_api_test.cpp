#include "adapters/tumblr/tumblr_api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "util/utf8.h"

namespace tolvara {
namespace {

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<std::string> blockTexts(const Json& blocks) {
  std::vector<std::string> out;
  for (const Json& block : blocks) out.push_back(block.at("text").get<std::string>());
  return out;
}

TEST(TumblrApiTest, LinesBecomeBlocksCutAtFourThousandNinetySixCodePoints) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::size_t> lengths;  // code points of each block
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // one code point, two UTF-16 units
  const std::vector<Case> cases{
      {"exactly the limit", repeat("a", 4096), {4096}},
      {"one more without a separator breaks the word", repeat("a", 4097), {4096, 1}},
      {"emoji count once", repeat(emoji, 4096), {4096}},
      {"cut at the last space after half",
       repeat("a", 3000) + " " + repeat("b", 2000),
       {3000, 2000}},
      {"a space before half is not used", repeat("a", 1000) + " " + repeat("b", 4000), {4096, 905}},
      {"blank and space-only lines vanish", "one\n\n   \r\ntwo\rthree", {3, 3, 5}},
  };
  for (const Case& c : cases) {
    const Json blocks = TumblrApi::textBlocks(c.text);
    ASSERT_EQ(blocks.size(), c.lengths.size()) << c.name;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      EXPECT_EQ(codePointCount(blocks[i].at("text").get<std::string>()), c.lengths[i])
          << c.name << " block " << i;
    }
    EXPECT_EQ(TumblrApi::countTextBlocks(c.text), c.lengths.size()) << c.name;
  }
  EXPECT_EQ(blockTexts(TumblrApi::textBlocks("  indented  \nnext")),
            (std::vector<std::string>{"  indented", "next"}));
}

TEST(TumblrApiTest, LinkRangesInCodePointsWhileTheBudgetLasts) {
  LinkBudget budget;
  const Json block = TumblrApi::textBlock("\xF0\x9F\x98\x80 see example.com/a", &budget);
  ASSERT_EQ(block.at("formatting").size(), 1u);
  const Json& range = block.at("formatting")[0];
  EXPECT_EQ(range.at("start"), 6);  // the emoji is one code point, not two units
  EXPECT_EQ(range.at("end"), 19);
  EXPECT_EQ(range.at("url"), "https://example.com/a");
  EXPECT_EQ(block.at("text"), "\xF0\x9F\x98\x80 see example.com/a");
  EXPECT_EQ(budget.remaining, 99);

  // The 101st link of a post gets no range, wherever it stands.
  std::string many;
  for (int i = 0; i < 60; ++i) many += "https://a.com/" + std::to_string(i) + " ";
  LinkBudget shared;
  const Json first = TumblrApi::textBlocks(many + "\n" + many, &shared);
  std::size_t ranges = 0;
  for (const Json& b : first) ranges += b.contains("formatting") ? b["formatting"].size() : 0;
  EXPECT_EQ(ranges, 100u);
  EXPECT_EQ(first[1].at("formatting").size(), 40u);
  EXPECT_FALSE(TumblrApi::textBlock("x https://b.com", &shared).contains("formatting"));
  EXPECT_FALSE(TumblrApi::textBlock("x https://b.com").contains("formatting"));
}

TEST(TumblrApiTest, TagsFieldCleansAndDropsRepeats) {
  EXPECT_EQ(TumblrApi::tagsField({"#art, digital", "Art", "ART", "  "}), "art digital,Art");
  EXPECT_EQ(TumblrApi::tagsField({"##", ""}), std::nullopt);
  EXPECT_EQ(TumblrApi::tagsField({"a\t\tb", "A B"}), "a b");
}

TEST(TumblrApiTest, ChatLinesBoldTheirSpeaker) {
  const Json withSpeaker = TumblrApi::chatBlock("  Alex: hi  ");
  EXPECT_EQ(withSpeaker.at("subtype"), "chat");
  EXPECT_EQ(withSpeaker.at("text"), "Alex: hi");
  EXPECT_EQ(withSpeaker.at("formatting"),
            Json::array({Json{{"start", 0}, {"end", 5}, {"type", "bold"}}}));
  EXPECT_FALSE(TumblrApi::chatBlock("no colon here").contains("formatting"));
  EXPECT_FALSE(TumblrApi::chatBlock(repeat("x", 41) + ": too long").contains("formatting"));
  EXPECT_TRUE(TumblrApi::chatBlock(repeat("x", 40) + ": fits").contains("formatting"));
  // Chat lines never link.
  EXPECT_EQ(TumblrApi::chatBlock("Bo: https://x.example").at("formatting").size(), 1u);
}

TEST(TumblrApiTest, MultipartCarriesThePostThenEachFileWithASafeName) {
  const auto dir = std::filesystem::temp_directory_path() / "tumblr_api_multipart";
  std::filesystem::create_directories(dir);
  const auto path = dir / "f";
  {
    std::ofstream out(path, std::ios::binary);
    out << "BYTES";
  }
  const TumblrMultipart body =
      TumblrApi::multipart(Json{{"content", Json::array()}},
                           {TumblrUpload{"media0", path, "my photo\xC3\xA9.jpg", "image/jpeg"},
                            TumblrUpload{"media1", path, "", "video/mp4"}});
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(body.contentType.rfind(prefix, 0), 0u);
  const std::string boundary = body.contentType.substr(prefix.size());
  EXPECT_TRUE(std::regex_match(boundary, std::regex("tolvara-[0-9a-f]{32}"))) << boundary;
  const std::string expected =
      "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"json\"\r\nContent-Type: "
      "application/json\r\n\r\n{\"content\":[]}\r\n--" +
      boundary +
      "\r\nContent-Disposition: form-data; name=\"media0\"; filename=\"my_photo_.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\nBYTES\r\n--" +
      boundary +
      "\r\nContent-Disposition: form-data; name=\"media1\"; filename=\"upload\"\r\n"
      "Content-Type: video/mp4\r\n\r\nBYTES\r\n--" +
      boundary + "--\r\n";
  EXPECT_EQ(body.body.toString(), expected);
  std::filesystem::remove_all(dir);
}

TEST(TumblrApiTest, CreatedIdPrefersTheStringForm) {
  EXPECT_EQ(TumblrApi::createdId(Json{{"response", {{"id", 123456789012345}}}}), "123456789012345");
  EXPECT_EQ(TumblrApi::createdId(Json{{"response", {{"id", 1}, {"id_string", "99"}}}}), "99");
  EXPECT_EQ(TumblrApi::createdId(Json{{"response", Json::array()}}), std::nullopt);
  EXPECT_EQ(TumblrApi::createdId(Json{{"response", {{"id_string", ""}}}}), std::nullopt);
}

TEST(TumblrApiTest, ScheduleLeadIsFiveMinutesPlusASecondPerStartedSlice) {
  EXPECT_EQ(TumblrApi::scheduleLead(0), std::chrono::seconds(300));
  EXPECT_EQ(TumblrApi::scheduleLead(1), std::chrono::seconds(301));
  EXPECT_EQ(TumblrApi::scheduleLead(314'572'800), std::chrono::seconds(300 + 2048));
}

HttpFailure answer(int status, const Json& body, std::map<std::string, std::string> headers = {}) {
  TolvaraResponse response;
  response.statusCode = status;
  response.url = "https://api.tumblr.com/v2/blog/x/posts";
  response.bodyBytes = body.dump();
  for (auto& [name, value] : headers) response.headers[name] = value;
  return HttpFailure(response);
}

Json errors(std::vector<Json> entries) {
  return Json{{"errors", Json::array_t(entries.begin(), entries.end())}};
}

TEST(TumblrApiTest, FailuresAreWordedByCodeThenStatus) {
  using K = PublishErrorKind;
  struct Case {
    int status;
    Json body;
    std::map<std::string, std::string> headers;
    K kind;
    bool retryable;
    std::string message;
    std::optional<std::chrono::microseconds> retryAfter;
  };
  const auto day = std::chrono::microseconds(std::chrono::hours(24));
  const std::vector<Case> cases{
      {400,
       errors({Json{{"code", 8001}, {"title", "Bad"}, {"detail", "Empty"}}}),
       {},
       K::validation,
       false,
       "Tumblr rejected the post content (Bad: Empty)",
       std::nullopt},
      {400,
       errors({Json{{"code", "8023"}}}),
       {},
       K::quota,
       true,
       "Tumblr's daily posting limit for this blog is reached (250 posts a day)",
       day},
      {400,
       errors({Json{{"code", 0}, {"detail", "oops"}}}),
       {},
       K::network,
       true,
       "Tumblr had a temporary problem; try again (oops)",
       std::nullopt},
      {400, errors({}), {}, K::validation, false, "Tumblr rejected the post", std::nullopt},
      {429,
       Json{{"meta", {{"msg", "Limit Exceeded"}}}},
       {{"x-ratelimit-perday-remaining", " 0 "}},
       K::quota,
       true,
       "Tumblr rate limit reached (Limit Exceeded)",
       day},
      {429,
       Json::object(),
       {{"x-ratelimit-perhour-remaining", "0"}},
       K::quota,
       true,
       "Tumblr rate limit reached",
       std::chrono::microseconds(std::chrono::hours(1))},
      {429,
       Json::object(),
       {{"retry-after", "7"}},
       K::quota,
       true,
       "Tumblr rate limit reached",
       std::chrono::microseconds(std::chrono::seconds(7))},
      {401,
       Json::object(),
       {},
       K::auth,
       false,
       "Tumblr sign-in expired or was revoked; reconnect Tumblr in Accounts",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const PublishError error =
        TumblrApi::mapFailure(answer(c.status, c.body, c.headers), "Posting to Tumblr");
    EXPECT_EQ(error.kind, c.kind) << c.message;
    EXPECT_EQ(error.retryable, c.retryable) << c.message;
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.retryAfter, c.retryAfter) << c.message;
    EXPECT_EQ(error.statusCode, c.status) << c.message;
  }
  const PublishError missing = TumblrApi::mapFailure(answer(404, Json::object()), "Posting");
  EXPECT_EQ(missing.kind, K::configuration);
  EXPECT_EQ(missing.statusCode, std::nullopt);
  EXPECT_EQ(missing.raw, std::nullopt);
  const PublishError forbidden = TumblrApi::mapFailure(answer(403, Json::object()), "Posting");
  EXPECT_TRUE(forbidden.notAllowed);
  const PublishError other =
      TumblrApi::mapFailure(answer(418, Json{{"meta", {{"msg", "teapot"}}}}), "Posting to Tumblr");
  EXPECT_EQ(other.kind, K::platform);
  EXPECT_EQ(other.message, "Posting to Tumblr: HTTP 418 from api.tumblr.com (teapot)");
}

}  // namespace
}  // namespace tolvara
