// The helpers every blog adapter of this family shares: site addresses, joined paths, upload
// names, times, snippets, failure wording and the HTML of plain-text posts.
#include "adapters/blogs_a/blog_common.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "http/http_failure.h"
#include "http/transport_failures.h"
#include "model/post_variant.h"
#include "util/html_escape.h"

namespace tolvara::blog_common {
namespace {

TEST(BlogCommon, SiteAddressesAreNormalisedHttpsOnlyButForLoopback) {
  struct Case {
    std::string typed;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"example.com/wp-admin/", "https://example.com"},
           {"  HTTPS://Blog.Example.COM/site/wp-json/wp/v2 ", "https://blog.example.com/site"},
           {"https://example.com/news/wp-login.php?redirect=1#top", "https://example.com/news"},
           {"https://example.com/ghost", "https://example.com"},
           {"https://example.com/blog/ghost/#/editor", "https://example.com/blog"},
           {"https://example.com/api/posts", "https://example.com"},
           {"https://user:pw@example.com:8443//", "https://example.com:8443"},
           {"http://localhost:8080", "http://localhost:8080"},
           {"http://127.0.0.1:9000/", "http://127.0.0.1:9000"},
           {"http://[::1]:8080/x/", "http://[::1]:8080/x"},
       }) {
    EXPECT_EQ(parseBlogSiteUrl(c.typed), c.expected) << c.typed;
  }
}

TEST(BlogCommon, SiteAddressesThatCannotBeUsedAreRefusedOnTheCallersField) {
  struct Case {
    std::string typed;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"   ", "Enter your blog address."},
           {"http://example.com",
            "TOLVARA only connects to blogs over https:// because your password is sent with "
            "every request. Use the https:// address of your blog address."},
           // Names on the local network: any machine there can answer for them.
           {"http://blog.test/",
            "TOLVARA only connects to blogs over https:// because your password is sent with "
            "every request. Use the https:// address of your blog address."},
           {"http://printer.local",
            "TOLVARA only connects to blogs over https:// because your password is sent with "
            "every request. Use the https:// address of your blog address."},
           {"intranet", "\"intranet\" is not a valid web address."},
           {"ftp://example.com", "\"ftp://example.com\" is not a valid web address."},
           {"https://exa mple.com:99999",
            "\"https://exa mple.com:99999\" is not a valid web address."},
       }) {
    try {
      (void)parseBlogSiteUrl(c.typed, "instance", "blog address");
      ADD_FAILURE() << "accepted " << c.typed;
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.message(), c.message) << c.typed;
      EXPECT_EQ(refused.field(), "instance");
    }
  }
}

TEST(BlogCommon, JoinedPathsKeepOrReplaceTheQuery) {
  EXPECT_EQ(joinPath("https://example.com/blog/", "/wp-admin/post-new.php"),
            "https://example.com/blog/wp-admin/post-new.php");
  EXPECT_EQ(joinPath("https://example.com/blog", "ghost/api"),
            "https://example.com/blog/ghost/api");
  EXPECT_EQ(joinPath("https://example.com/?a=1", "x"), "https://example.com/x?a=1");
  EXPECT_EQ(joinPath("https://example.com/?a=1", "x", {{"b", "two words&more"}}),
            "https://example.com/x?b=two+words%26more");
  EXPECT_EQ(blogOrigin(*Url::parse("HTTPS://Example.com:443/Blog/?q#f")),
            "https://example.com:443/Blog");
}

TEST(BlogCommon, UploadNamesAreSafeAndCarryAnExtension) {
  struct Case {
    std::optional<std::string> fileName;
    std::string mimeType;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"Holiday photo (1).JPG", "image/jpeg", "Holiday-photo-1-.JPG"},
           {"фото", "image/png", "upload.png"},
           {"  ", "image/jpeg", "m1.jpg"},
           {std::nullopt, "video/quicktime", "m1.mov"},
           {"clip", "video/x-m4v", "clip.m4v"},
           {"logo", "image/svg+xml", "logo.svg"},
           {"song", "audio/x-wav", "song.wav"},
           {"--a--", "image/webp", "a.webp"},
       }) {
    MediaAttachment media{.id = "m1", .mimeType = c.mimeType};
    media.fileName = c.fileName;
    EXPECT_EQ(safeFileName(media), c.expected) << c.fileName.value_or("(none)");
  }
}

TEST(BlogCommon, TimesAreUtcSecondsWithoutZone) {
  EXPECT_EQ(isoSecondsUtc(*parseTimestamp("2026-03-05T10:15:30.999+02:00")), "2026-03-05T08:15:30");
  EXPECT_EQ(isoSecondsUtc(*parseTimestamp("0999-01-02T03:04:05Z")), "0999-01-02T03:04:05");
}

TEST(BlogCommon, LooseValuesAreReadOnlyWhenTheyMeanSomething) {
  EXPECT_EQ(blogStr(nullptr), std::nullopt);
  const Json spaces("   ");
  EXPECT_EQ(blogStr(&spaces), std::nullopt);
  const Json padded(" word ");
  EXPECT_EQ(blogStr(&padded), " word ");
  for (const auto& [value, expected] :
       std::vector<std::pair<Json, std::optional<std::int64_t>>>{{Json(3.9), 3},
                                                                 {Json(-3.9), -3},
                                                                 {Json("42"), 42},
                                                                 {Json("4.2"), std::nullopt},
                                                                 {Json(true), std::nullopt},
                                                                 {Json("x1"), std::nullopt},
                                                                 {Json(7), 7}}) {
    EXPECT_EQ(blogInt(&value), expected) << value.dump();
  }
}

TEST(BlogCommon, SnippetsAreCutAtSixHundredUnitsAndNeverFailOnBadBytes) {
  TolvaraResponse long_;
  long_.bodyBytes = std::string(601, 'x');
  EXPECT_EQ(bodySnippet(long_), std::string(600, 'x') + "…");
  TolvaraResponse broken;
  broken.bodyBytes = "ok\xff";
  EXPECT_EQ(bodySnippet(broken), "ok\xEF\xBF\xBD");
  TolvaraResponse page;
  page.headers = {{"content-type", "Text/HTML; charset=utf-8"}};
  EXPECT_TRUE(isHtmlResponse(page));
  EXPECT_FALSE(isHtmlResponse(long_));
}

TEST(BlogCommon, UnexpectedFailuresAreWordedByWhatTheyAre) {
  TolvaraResponse gateway;
  gateway.statusCode = 502;
  gateway.bodyBytes = "bad gateway";
  gateway.url = "https://b.example/x";
  const HttpFailure answered(gateway);
  const PublishError fromAnswer = unexpectedBlogError("Ghost", answered);
  EXPECT_EQ(fromAnswer.kind, PublishErrorKind::network);
  EXPECT_THAT(fromAnswer.message, ::testing::StartsWith("Ghost: HTTP 502 from b.example"));

  const PublishError transport = unexpectedBlogError(
      "Ghost",
      ConnectionFailed("https://b.example/x", "connect to 10.0.0.1 port 443 failed", true));
  EXPECT_EQ(transport.kind, PublishErrorKind::network);
  EXPECT_TRUE(transport.retryable);
  EXPECT_EQ(transport.message, "Ghost: The connection to b.example failed.");

  const PublishError other = unexpectedBlogError("Ghost", std::logic_error("odd shape"));
  EXPECT_EQ(other.kind, PublishErrorKind::platform);
  EXPECT_FALSE(other.retryable);
  EXPECT_EQ(other.message, "Ghost: odd shape");
}

TEST(BlogCommon, PlainTextBecomesParagraphsHeadingsAndLists) {
  struct Case {
    std::string text;
    std::string html;
  };
  for (const Case& c : std::vector<Case>{
           {"# Word", "<h1>Word</h1>"},
           {"###### Six", "<h6>Six</h6>"},
           {"####### Seven", "<p>####### Seven</p>"},
           {"#Word", "<p>#Word</p>"},
           {"one\r\ntwo  ", "<p>one<br>\ntwo</p>"},
           {"- a\n* b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>"},
           {"- a\nplain", "<p>- a<br>\nplain</p>"},
           {"first\n \t \n\n\nsecond", "<p>first</p>\n\n<p>second</p>"},
           {"a & <b> \"q\" 'x'", "<p>a &amp; &lt;b&gt; &quot;q&quot; &#39;x&#39;</p>"},
           {"go https://ex.com/?a=1&b=2 or ex.com",
            "<p>go <a href=\"https://ex.com/?a=1&amp;b=2\">https://ex.com/?a=1&amp;b=2</a> or "
            "ex.com</p>"},
           {"notes at http://127.0.0.1:2368/notes/.",
            "<p>notes at <a "
            "href=\"http://127.0.0.1:2368/notes/\">http://127.0.0.1:2368/notes/</a>.</p>"},
           {"http://192.168.1.5/a?q=\"><script>x</script>",
            "<p><a "
            "href=\"http://192.168.1.5/a?q=\">http://192.168.1.5/a?q=</"
            "a>&quot;&gt;&lt;script&gt;x&lt;/"
            "script&gt;</p>"},
           {"   ", ""},
       }) {
    EXPECT_EQ(plainTextToHtml(c.text), c.html) << c.text;
  }
}

// The words of a document keep the headings and lists they had there; what no style names, or a
// block rewritten since, is a paragraph as before.
TEST(BlogCommon, BlocksStyledByTheirDocumentBecomeHeadingsListsAndQuotes) {
  const TextBlockStyles styles{
      {.text = "Getting there", .kind = TextBlockKind::heading, .level = 2},
      {.text = "By <boat>", .kind = TextBlockKind::heading, .level = 3},
      {.text = "Deep", .kind = TextBlockKind::heading, .level = 9},
      {.text = "\u2022 bread\n\u2022 see https://ex.com/a?b=1&c=2", .kind = TextBlockKind::list},
      {.text = "3. three\n4. four", .kind = TextBlockKind::list},
      {.text = "1. one\nb. mixed", .kind = TextBlockKind::list},
      {.text = "\u201CA tree is <known> by its fruit.\u201D", .kind = TextBlockKind::quote},
      {.text = "\u201CPick when it parts\nfrom https://ex.com/\u201D",
       .kind = TextBlockKind::quote},
      {.text = "No marks of its own", .kind = TextBlockKind::quote},
  };
  struct Case {
    std::string text;
    std::string html;
  };
  for (const Case& c : std::vector<Case>{
           {"Getting there  \n\nBy <boat>\n\nThe ferry.",
            "<h2>Getting there</h2>\n\n<h3>By &lt;boat&gt;</h3>\n\n<p>The ferry.</p>"},
           {"Deep", "<h6>Deep</h6>"},
           {"\u2022 bread\n\u2022 see https://ex.com/a?b=1&c=2",
            "<ul>\n<li>bread</li>\n<li>see <a "
            "href=\"https://ex.com/a?b=1&amp;c=2\">https://ex.com/a?b=1&amp;c=2</a></li>\n</ul>"},
           {"3. three\n4. four", "<ol start=\"3\">\n<li>three</li>\n<li>four</li>\n</ol>"},
           {"1. one\nb. mixed", "<ul>\n<li>one</li>\n<li>mixed</li>\n</ul>"},
           // Quotations: the quote block in place of the marks around the words.
           {"\u201CA tree is <known> by its fruit.\u201D",
            "<blockquote><p>A tree is &lt;known&gt; by its fruit.</p></blockquote>"},
           {"\u201CPick when it parts\nfrom https://ex.com/\u201D",
            "<blockquote><p>Pick when it parts<br>\nfrom <a "
            "href=\"https://ex.com/\">https://ex.com/</a></p></blockquote>"},
           {"No marks of its own", "<blockquote><p>No marks of its own</p></blockquote>"},
           // Rewritten after the import: plain again.
           {"Getting there by train", "<p>Getting there by train</p>"},
           {"\u2022 bread\n\u2022 milk", "<p>\u2022 bread<br>\n\u2022 milk</p>"},
           {"\u201CA tree is known by its fruit.\u201D",
            "<p>\u201CA tree is known by its fruit.\u201D</p>"},
           {"# Typed heading", "<h1>Typed heading</h1>"},
       }) {
    EXPECT_EQ(plainTextToHtml(c.text, styles), c.html) << c.text;
  }
  PostVariant variant;
  variant.text = "Getting there\n\nThe ferry.";
  variant.blockStyles = styles;
  EXPECT_EQ(bodyHtml(variant), "<h2>Getting there</h2>\n\n<p>The ferry.</p>");
  variant.extra = Json{{"html", true}};
  EXPECT_EQ(bodyHtml(variant), variant.text);
}

TEST(BlogCommon, RawHtmlIsSentAsWrittenWhenAskedFor) {
  PostVariant variant;
  variant.text = "  <b>bold</b>\n";
  EXPECT_EQ(bodyHtml(variant), "<p>&lt;b&gt;bold&lt;/b&gt;</p>");
  variant.extra = Json{{"html", true}};
  EXPECT_EQ(bodyHtml(variant), "<b>bold</b>");
  variant.extra = Json{{"format", "html"}};
  EXPECT_TRUE(wantsRawHtml(variant));
}

TEST(BlogCommon, EscapedTextDecodesBackAndOnlyOnce) {
  const std::string text = "Tom & \"Jerry\" <3 'x' &lt;";
  EXPECT_EQ(decodeBasicEntities(escapeHtml(text)), text);
  EXPECT_EQ(decodeBasicEntities("&amp;lt;"), "&lt;");
  EXPECT_EQ(decodeBasicEntities("&#039;&nbsp;"), "'&nbsp;");
}

TEST(BlogCommon, MediaFiguresFollowTheKindOfFile) {
  MediaAttachment sound{.id = "s", .mimeType = "audio/mpeg"};
  EXPECT_EQ(mediaFigureHtml(sound, "https://x/s.mp3?a=1&b", "kg-image"),
            "<figure class=\"wp-block-audio\"><audio controls src=\"https://x/s.mp3?a=1&amp;b\">"
            "</audio></figure>");
  MediaAttachment video{.id = "v", .mimeType = "video/mp4"};
  EXPECT_EQ(mediaFigureHtml(video, "https://x/v.mp4"),
            "<figure class=\"wp-block-video\"><video controls src=\"https://x/v.mp4\"></video>"
            "</figure>");
  MediaAttachment picture{.id = "p", .mimeType = "image/gif"};
  picture.altText = " A \"quoted\" cat ";
  EXPECT_EQ(mediaFigureHtml(picture, "https://x/p.gif", "kg-card kg-image-card"),
            "<figure class=\"kg-card kg-image-card\"><img src=\"https://x/p.gif\" "
            "alt=\"A &quot;quoted&quot; cat\"/></figure>");
}

}  // namespace
}  // namespace tolvara::blog_common
