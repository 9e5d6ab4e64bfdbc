// The second blog family's readers, file names, front-matter quoting, image lines and the
// failure wrapper every DEV, Hashnode and Micropub request runs in.
#include "adapters/blogs_b/blogs_common.h"

#include <gtest/gtest.h>

#include "http/transport_failures.h"

namespace tolvara::blogs_common {
namespace {

TEST(BlogsCommonReaders, ReadLooseValuesTrimmedAndTolerantly) {
  EXPECT_EQ(blogStr(Json("  a b  ")), "a b");
  EXPECT_EQ(blogStr(Json("   ")), std::nullopt);
  EXPECT_EQ(blogStr(Json(5)), std::nullopt);
  EXPECT_EQ(blogStr(nullptr), std::nullopt);

  const std::vector<std::pair<Json, std::optional<std::int64_t>>> ints{{Json(7.9), 7},
                                                                       {Json(-7.9), -7},
                                                                       {Json(" 42 "), 42},
                                                                       {Json("4.2"), std::nullopt},
                                                                       {Json("abc"), std::nullopt},
                                                                       {Json(true), std::nullopt},
                                                                       {Json("-12"), -12},
                                                                       {Json(""), std::nullopt}};
  for (const auto& [value, expected] : ints) EXPECT_EQ(blogInt(value), expected) << value.dump();

  for (const Json& other : {Json::array({1}), Json("x"), Json()}) {
    Json map = blogMap(other);
    ASSERT_TRUE(map.is_object());
    EXPECT_TRUE(map.empty());
    map["filled"] = 1;  // the caller may fill it
  }
  EXPECT_EQ(blogMap(Json{{"a", 1}}), (Json{{"a", 1}}));
  EXPECT_TRUE(blogList(Json("x")).is_array());

  const Json commas(" a, b,, c ");
  EXPECT_EQ(blogStrings(&commas), (std::vector<std::string>{"a", "b", "c"}));
  const Json list = Json::array({" x ", "", 3, "y", "x"});
  EXPECT_EQ(blogStrings(&list), (std::vector<std::string>{"x", "y", "x"}));
  const Json number(3);
  EXPECT_TRUE(blogStrings(&number).empty());
}

TEST(BlogsCommonFiles, NamesAnUploadByItsOwnNameElseIdAndType) {
  MediaAttachment named;
  named.id = "m1";
  named.mimeType = "image/png";
  named.fileName = "My Holiday PHOTO.png";
  EXPECT_EQ(blogFileName(named), "My Holiday PHOTO.png");
  for (const auto& [mime, name] :
       std::vector<std::pair<std::string, std::string>>{{"image/jpeg", "m1.jpg"},
                                                        {"video/quicktime", "m1.mov"},
                                                        {"image/png", "m1.png"},
                                                        {"image/svg+xml", "m1.svg+xml"},
                                                        {"odd", "m1.odd"}}) {
    MediaAttachment m;
    m.id = "m1";
    m.mimeType = mime;
    EXPECT_EQ(blogFileName(m), name);
  }
}

TEST(BlogsCommonText, QuotesYamlOnOneLine) {
  EXPECT_EQ(yamlQuote("a\"b\\\nc"), "\"a\\\"b\\\\ c\"");
  EXPECT_EQ(yamlQuote("x: y\nevil: true"), "\"x: y evil: true\"");
}

TEST(BlogsCommonText, AppendsImageLines) {
  EXPECT_EQ(appendMarkdownImages("text  ", {}, {}), "text  ");
  EXPECT_EQ(appendMarkdownImages("  \n", {"https://h/1"}, {}), "![](https://h/1)");
  EXPECT_EQ(appendMarkdownImages("Body \n", {"https://h/1", "https://h/2"},
                                 {std::string("[x]\ny"), std::nullopt}),
            "Body\n\n![x  y](https://h/1)\n\n![](https://h/2)");
}

PublishError mapped(const HttpFailure& failure) {
  return PublishError{.kind = PublishErrorKind::quota,
                      .message = "mapped " + std::to_string(failure.response().statusCode)};
}

TEST(BlogsCommonGuard, WordsEachKindOfFailure) {
  const auto errorOf = [](auto&& body) -> PublishError {
    try {
      guardBlog("DEV article", body, mapped);
    } catch (const AdapterException& failure) {
      return failure.error();
    }
    ADD_FAILURE() << "no AdapterException";
    return {};
  };
  TolvaraResponse answer;
  answer.statusCode = 500;
  EXPECT_EQ(errorOf([&] { throw HttpFailure(answer); }).message, "mapped 500");

  const PublishError timedOut = errorOf(
      [] { throw RequestTimedOut("slow", std::chrono::seconds(1), "details", std::nullopt); });
  EXPECT_EQ(timedOut.kind, PublishErrorKind::network);
  EXPECT_EQ(timedOut.message, "DEV article: timed out");
  EXPECT_TRUE(timedOut.retryable);

  const PublishError cut = errorOf([] { throw ConnectionFailed("https://h/", "refused", true); });
  EXPECT_EQ(cut.message, "DEV article: network error");
  EXPECT_TRUE(cut.retryable);

  const PublishError garbled = errorOf([] {
    const Json parsed = Json::parse("{oops");
    (void)parsed;
  });
  EXPECT_EQ(garbled.kind, PublishErrorKind::platform);
  EXPECT_EQ(garbled.message, "DEV article: unexpected response");
  EXPECT_FALSE(garbled.retryable);

  const PublishError own{.kind = PublishErrorKind::network, .outcomeUnknown = true};
  EXPECT_EQ(errorOf([&] { throw AdapterException(own); }), own);

  EXPECT_THROW(guardBlog(
                   "x", [] { OperationCancelledException::raise(false); }, mapped),
               OperationCancelledException);
  EXPECT_EQ(guardBlog(
                "x", [] { return 3; }, mapped),
            3);
}

}  // namespace
}  // namespace tolvara::blogs_common
