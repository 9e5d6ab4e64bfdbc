#include "adapters/chat/chat_common.h"

#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/chat/chat_markdown.h"
#include "http/transport_failures.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

struct MarkdownCase {
  const char* name;
  std::string text;
  bool br;
  std::optional<std::string> html;
};

TEST(ChatMarkdown, ConvertsTheTypedSubset) {
  const std::vector<MarkdownCase> cases{
      {"plain words", "two words", false, std::nullopt},
      {"escaping alone is no formatting", "a < b", false, std::nullopt},
      {"bold and italic", "**bold** and _it_", false, "<b>bold</b> and <i>it</i>"},
      {"snake case stays", "snake_case_word", false, std::nullopt},
      {"underscores in an address", "see https://x.org/a_b_c_ now", false, std::nullopt},
      {"link with an ampersand", "[A & B](https://x.org/?a=1&b=2)", false,
       "<a href=\"https://x.org/?a=1&amp;b=2\">A &amp; B</a>"},
      {"quote then line", "> quoted\nplain", false, "<blockquote>quoted</blockquote>\nplain"},
      {"quote then line with br", "> quoted\nplain", true, "<blockquote>quoted</blockquote>plain"},
      {"two quote lines with br", "> one\n> two", true, "<blockquote>one<br>two</blockquote>"},
      {"fence with a language", "```cpp\nint x;\n```", false,
       "<pre><code class=\"language-cpp\">int x;</code></pre>"},
      {"fence escapes its code", "```\na<b\n```", false, "<pre><code>a&lt;b</code></pre>"},
      {"unclosed fence is text", "```cpp\nint x;", false, std::nullopt},
      {"code span keeps markers", "`a*b*c` *x*", false, "<code>a*b*c</code> <i>x</i>"},
      {"strike", "~~gone~~", false, "<s>gone</s>"},
      {"lines with br", "**a**\nb", true, "<b>a</b><br>b"},
      {"unmatched marker", "2 * 3 = 6 **", false, std::nullopt},
      {"kaomoji alone", "¯\\_(ツ)_/¯", false, std::nullopt},
      {"kaomoji beside bold", "**hi** ¯\\_(ツ)_/¯", false, "<b>hi</b> ¯\\_(ツ)_/¯"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chatMarkdownToHtml(c.text, c.br), c.html) << c.name;
  }
}

TEST(ChatMarkdown, ControlCharactersInTypedTextAreLeftOutAndNeverTakenForMarkers) {
  using namespace std::string_literals;
  const std::vector<MarkdownCase> cases{
      {"fragment marker past the list",
       "a\x00"
       "5\x00 **b**"s,
       false, "a5 <b>b</b>"},
      {"fragment marker beside a link",
       "[x](https://x.org) \x00"
       "1\x00"s,
       false, "<a href=\"https://x.org\">x</a> 1"},
      {"fragment marker too long for a number",
       "\x00"
       "99999999999999999999999\x00 _x_"s,
       false, "99999999999999999999999 <i>x</i>"},
      {"kaomoji marker past the list",
       "**hi** \u00AF\\_(\u30C4)_/\u00AF \x01"
       "7\x02"s,
       false, "<b>hi</b> \u00AF\\_(\u30C4)_/\u00AF 7"},
      {"kaomoji marker without any kaomoji",
       "\x01"
       "0\x02 and **b**"s,
       false, "0 and <b>b</b>"},
      {"other controls go, tab and line breaks stay", "**a**\x07\tb\r\nc\x1F"s, true,
       "<b>a</b>\tb\r<br>c"},
      {"nothing but controls is plain text",
       "a\x01"
       "b\x1B"s,
       false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chatMarkdownToHtml(c.text, c.br), c.html) << c.name;
  }
}

TEST(ChatCommon, SnippetsCountUtf16UnitsAndNeverSplitAnEmoji) {
  EXPECT_EQ(chatSnippet(std::string(300, 'a')), std::string(300, 'a'));
  EXPECT_EQ(chatSnippet(std::string(301, 'a')), std::string(300, 'a') + "…");
  // 199 letters and an emoji of two units: the cut falls inside the emoji, which is left out.
  const std::string text = std::string(199, 'a') + "😀b";
  EXPECT_EQ(chatSnippet(text, 200), std::string(199, 'a') + "…");
  EXPECT_EQ(chatSnippet(text, 201), std::string(199, 'a') + "😀…");
}

TEST(ChatCommon, IdsNamesAndExtensions) {
  const Json whole = 123;
  EXPECT_EQ(chatId(&whole), "123");
  const Json fraction = 123.0;
  const Json text = "123";
  const Json blanks = "   ";
  const Json flag = true;
  const Json big = 1234567890123456789LL;
  EXPECT_EQ(chatId(&fraction), "123");
  EXPECT_EQ(chatId(&text), "123");
  EXPECT_EQ(chatId(&big), "1234567890123456789");
  EXPECT_EQ(chatId(&blanks), std::nullopt);
  EXPECT_EQ(chatId(&flag), std::nullopt);
  EXPECT_EQ(chatId(nullptr), std::nullopt);

  EXPECT_EQ(chatExtension("image/jpeg"), "jpg");
  EXPECT_EQ(chatExtension("video/quicktime"), "mov");
  EXPECT_EQ(chatExtension("audio/x-m4a"), "m4a");
  EXPECT_EQ(chatExtension("image/webp"), "webp");
  EXPECT_EQ(chatExtension("image/svg+xml"), "svg");

  MediaAttachment m;
  m.id = "abc";
  m.mimeType = "image/jpeg";
  EXPECT_EQ(chatFileName(m), "abc.jpg");
  m.fileName = "  Holiday.JPG ";
  EXPECT_EQ(chatFileName(m), "Holiday.JPG");
}

TEST(ChatCommon, UnexpectedFailuresHideTheToken) {
  const std::string token = "SECRET-TOKEN-123";
  const PublishError reach =
      chatUnexpected(ConnectionFailed("https://api.telegram.org/bot" + token + "/x",
                                      "connect to /bot" + token + "/x failed", true),
                     "api.telegram.org", token);
  EXPECT_EQ(reach.kind, PublishErrorKind::network);
  EXPECT_EQ(reach.message, "Could not reach api.telegram.org");
  EXPECT_TRUE(reach.retryable);
  EXPECT_EQ(reach.raw->find(token), std::string::npos) << *reach.raw;

  const PublishError odd =
      chatUnexpected(std::runtime_error("bad state " + token), "discord.com", token);
  EXPECT_EQ(odd.kind, PublishErrorKind::platform);
  EXPECT_EQ(odd.message, "Unexpected error while posting via discord.com: bad state <token>");

  const PublishError missing = chatUnexpected(
      std::filesystem::filesystem_error("gone", std::make_error_code(std::errc::io_error)), "x");
  EXPECT_EQ(missing.kind, PublishErrorKind::configuration);
}

TEST(ChatCommon, AFloodWaitOfAtMostTenSecondsIsWaitedOnce) {
  struct Case {
    std::chrono::microseconds asked;
    bool retried;
  };
  for (const Case c : {Case{10s, true}, Case{10s + 1ms, false}}) {
    int calls = 0;
    std::vector<std::chrono::microseconds> waited;
    const auto send = [&] {
      ++calls;
      if (calls == 1) throw std::runtime_error("flood");
      return 7;
    };
    const auto flood = [&](const std::exception&) -> std::optional<std::chrono::microseconds> {
      return c.asked;
    };
    const auto wait = [&](std::chrono::microseconds d) { waited.push_back(d); };
    if (c.retried) {
      EXPECT_EQ(chatSendWithFloodWait(send, flood, wait), 7);
      EXPECT_EQ(waited, std::vector<std::chrono::microseconds>{c.asked});
    } else {
      EXPECT_THROW((void)chatSendWithFloodWait(send, flood, wait), std::runtime_error);
      EXPECT_TRUE(waited.empty());
    }
  }
  // A second failure goes on; there is no third attempt.
  int calls = 0;
  EXPECT_THROW(
      (void)chatSendWithFloodWait(
          [&]() -> int {
            ++calls;
            throw std::runtime_error("flood");
          },
          [](const std::exception&) -> std::optional<std::chrono::microseconds> { return 1s; },
          [](std::chrono::microseconds) {}),
      std::runtime_error);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tolvara
