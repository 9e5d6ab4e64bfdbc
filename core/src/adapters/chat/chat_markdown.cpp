#include "adapters/chat/chat_markdown.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>
#include <stdexcept>
#include <vector>

#include "text/network_text_transforms.h"
#include "util/control_characters.h"
#include "util/html_escape.h"

namespace tolvara {
namespace {

// Placeholders that cannot come from typed text (control characters are taken out first):
// kaomoji between U+0001 and U+0002, finished fragments (links, addresses) between two U+0000.
constexpr char16_t kChatKaomojiOpen = u'\u0001';
constexpr char16_t kChatKaomojiClose = u'\u0002';
constexpr char16_t kChatKept = u'\u0000';

// The classes are spelled out: ICU's \w and \s are Unicode-wide, these rules are ASCII.
#define CHAT_WORD "A-Za-z0-9_"
#define CHAT_SPACE " \\t\\n\\r\\f\\x{0B}"

std::unique_ptr<icu::RegexPattern> compileChatPattern(const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parse, status));
  if (U_FAILURE(status)) throw std::logic_error(std::string("bad chat pattern: ") + pattern);
  return compiled;
}

struct ChatPatterns {
  std::unique_ptr<icu::RegexPattern> fence =
      compileChatPattern("```([A-Za-z0-9_+\\-]*)\\n?([\\s\\S]*?)```");
  std::unique_ptr<icu::RegexPattern> codeSpan = compileChatPattern("`([^`\\n]+)`");
  std::unique_ptr<icu::RegexPattern> link =
      compileChatPattern("\\[([^\\]\\n]+)\\]\\((https?://[^" CHAT_SPACE ")]+)\\)");
  std::unique_ptr<icu::RegexPattern> address =
      compileChatPattern("https?://[^" CHAT_SPACE "<>\"\\x{0}]+");
  std::unique_ptr<icu::RegexPattern> bold =
      compileChatPattern("\\*\\*(?=[^" CHAT_SPACE "])([^\\n]*?[^" CHAT_SPACE
                         "])\\*\\*|__(?=[^" CHAT_SPACE "])([^\\n]*?[^" CHAT_SPACE "])__");
  std::unique_ptr<icu::RegexPattern> strike =
      compileChatPattern("~~(?=[^" CHAT_SPACE "])([^\\n]*?[^" CHAT_SPACE "])~~");
  std::unique_ptr<icu::RegexPattern> italicStar =
      compileChatPattern("(?<![" CHAT_WORD "*])\\*(?=[^" CHAT_SPACE "*])([^\\n*]*?[^" CHAT_SPACE
                         "*])\\*(?![" CHAT_WORD "*])");
  std::unique_ptr<icu::RegexPattern> italicUnderscore =
      compileChatPattern("(?<![" CHAT_WORD "_])_(?=[^" CHAT_SPACE "_])([^\\n_]*?[^" CHAT_SPACE
                         "_])_(?![" CHAT_WORD "_])");
  std::unique_ptr<icu::RegexPattern> kept = compileChatPattern("\\x{0}(\\d+)\\x{0}");
  std::unique_ptr<icu::RegexPattern> kaomoji = compileChatPattern("\\x{1}(\\d+)\\x{2}");
};

#undef CHAT_WORD
#undef CHAT_SPACE

const ChatPatterns& chatPatterns() {
  static const ChatPatterns patterns;
  return patterns;
}

using ChatText = icu::UnicodeString;

ChatText chatGroup(icu::RegexMatcher& matcher, int number) {
  UErrorCode status = U_ZERO_ERROR;
  if (matcher.start(number, status) < 0) return {};
  return matcher.group(number, status);
}

// `text` with every match of `pattern` replaced by what `replace` makes of it.
template <typename Replace>
ChatText chatReplaceMatches(const icu::RegexPattern& pattern, const ChatText& text,
                            Replace&& replace) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  ChatText out;
  int32_t last = 0;
  while (U_SUCCESS(status) && matcher->find(status)) {
    const int32_t start = matcher->start(status);
    out.append(text, last, start - last);
    out.append(replace(*matcher));
    last = matcher->end(status);
  }
  out.append(text, last, text.length() - last);
  return out;
}

// `text` cut at the matches of `pattern`: `between` gets the text around them, `match` each one.
template <typename Between, typename Match>
ChatText chatSplitMatches(const icu::RegexPattern& pattern, const ChatText& text, Between&& between,
                          Match&& match) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  ChatText out;
  int32_t last = 0;
  while (U_SUCCESS(status) && matcher->find(status)) {
    const int32_t start = matcher->start(status);
    out.append(between(ChatText(text, last, start - last)));
    out.append(match(*matcher));
    last = matcher->end(status);
  }
  out.append(between(ChatText(text, last, text.length() - last)));
  return out;
}

ChatText chatEscaped(const ChatText& text) {
  std::string utf8;
  text.toUTF8String(utf8);
  return ChatText::fromUTF8(escapeHtml(utf8));
}

ChatText chatNumber(std::size_t value) {
  return ChatText::fromUTF8(std::to_string(value));
}

// The fragment a placeholder stands for; nothing for a number that names none, so a stray
// marker can never reach past the list.
ChatText chatPlaceholder(const std::vector<ChatText>& fragments, icu::RegexMatcher& matcher) {
  std::string digits;
  chatGroup(matcher, 1).toUTF8String(digits);
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || index >= fragments.size())
    return {};
  return fragments[index];
}

class ChatConverter {
 public:
  explicit ChatConverter(bool brLineBreaks)
      : separator_(brLineBreaks ? "<br>" : "\n"), br_(brLineBreaks) {}

  std::optional<ChatText> convert(const ChatText& text) {
    const ChatPatterns& p = chatPatterns();
    ChatText html = chatSplitMatches(
        *p.fence, text, [&](const ChatText& between) { return inlineCode(between); },
        [&](icu::RegexMatcher& m) {
          formatted_ = true;
          ChatText code = chatGroup(m, 2);
          if (code.endsWith(ChatText(u'\n'))) code.truncate(code.length() - 1);
          const ChatText language = chatGroup(m, 1);
          ChatText out = language.isEmpty() ? ChatText(u"<pre><code>")
                                            : ChatText(u"<pre><code class=\"language-") + language +
                                                  ChatText(u"\">");
          return out + chatEscaped(code) + ChatText(u"</code></pre>");
        });
    if (!formatted_) return std::nullopt;
    return html;
  }

 private:
  ChatText inlineCode(const ChatText& text) {
    return chatSplitMatches(
        *chatPatterns().codeSpan, text, [&](const ChatText& between) { return emphasis(between); },
        [&](icu::RegexMatcher& m) {
          formatted_ = true;
          return ChatText(u"<code>") + chatEscaped(chatGroup(m, 1)) + ChatText(u"</code>");
        });
  }

  ChatText emphasis(const ChatText& segment) {
    if (segment.isEmpty()) return {};
    const ChatPatterns& p = chatPatterns();
    std::vector<ChatText> kept;
    const auto keep = [&](ChatText fragment) {
      kept.push_back(std::move(fragment));
      return ChatText(kChatKept) + chatNumber(kept.size() - 1) + ChatText(kChatKept);
    };
    ChatText text = chatReplaceMatches(*p.link, segment, [&](icu::RegexMatcher& m) {
      formatted_ = true;
      return keep(ChatText(u"<a href=\"") + chatEscaped(chatGroup(m, 2)) + ChatText(u"\">") +
                  chatEscaped(chatGroup(m, 1)) + ChatText(u"</a>"));
    });
    // Bare addresses are linked by the network itself; kept aside only so that their
    // underscores and asterisks are not read as emphasis.
    text = chatReplaceMatches(*p.address, text, [&](icu::RegexMatcher& m) {
      return keep(chatEscaped(m.group(status_)));
    });
    text = chatEscaped(text);
    const auto wrap = [&](const char16_t* open, const char16_t* close) {
      return [this, open, close](icu::RegexMatcher& m) {
        formatted_ = true;
        ChatText inner = chatGroup(m, 1);
        if (inner.isEmpty()) inner = chatGroup(m, 2);
        return ChatText(open) + inner + ChatText(close);
      };
    };
    text = chatReplaceMatches(*p.bold, text, wrap(u"<b>", u"</b>"));
    text = chatReplaceMatches(*p.strike, text, wrap(u"<s>", u"</s>"));
    text = chatReplaceMatches(*p.italicStar, text, wrap(u"<i>", u"</i>"));
    text = chatReplaceMatches(*p.italicUnderscore, text, wrap(u"<i>", u"</i>"));
    text = quotes(text);
    return chatReplaceMatches(*p.kept, text,
                              [&](icu::RegexMatcher& m) { return chatPlaceholder(kept, m); });
  }

  ChatText quotes(const ChatText& segment) {
    std::vector<ChatText> items;
    std::vector<ChatText> pending;
    const auto flush = [&] {
      if (pending.empty()) return;
      ChatText quote(u"<blockquote>");
      for (std::size_t i = 0; i < pending.size(); ++i) {
        if (i > 0) quote += separator_;
        quote += pending[i];
      }
      items.push_back(quote + ChatText(u"</blockquote>"));
      pending.clear();
      formatted_ = true;
    };
    int32_t start = 0;
    while (true) {
      int32_t end = segment.indexOf(u'\n', start);
      const bool last = end < 0;
      if (last) end = segment.length();
      const ChatText line(segment, start, end - start);
      if (line.startsWith(ChatText(u"&gt; ")) || line == ChatText(u"&gt;")) {
        pending.push_back(line.length() <= 5 ? ChatText() : ChatText(line, 5));
      } else {
        flush();
        items.push_back(line);
      }
      if (last) break;
      start = end + 1;
    }
    flush();
    ChatText out;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0 && !(br_ && items[i - 1].endsWith(ChatText(u"</blockquote>")))) out += separator_;
      out += items[i];
    }
    return out;
  }

  ChatText separator_;
  bool br_;
  bool formatted_ = false;
  UErrorCode status_ = U_ZERO_ERROR;
};

}  // namespace

std::optional<std::string> chatMarkdownToHtml(std::string_view typed, bool brLineBreaks) {
  const std::string text = removeControlCharacters(typed);
  const std::u16string units = [&] {
    const ChatText whole =
        ChatText::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return std::u16string(whole.getBuffer(), static_cast<std::size_t>(whole.length()));
  }();
  const auto spans = NetworkTextTransforms::kaomojiSpans(std::u16string_view(units));
  std::vector<ChatText> faces;
  ChatText source;
  std::size_t last = 0;
  for (const TextSpan& span : spans) {
    source.append(ChatText(units.data() + last, static_cast<int32_t>(span.start - last)));
    faces.emplace_back(units.data() + span.start, static_cast<int32_t>(span.end - span.start));
    source +=
        ChatText(kChatKaomojiOpen) + chatNumber(faces.size() - 1) + ChatText(kChatKaomojiClose);
    last = span.end;
  }
  source.append(ChatText(units.data() + last, static_cast<int32_t>(units.size() - last)));

  ChatConverter converter(brLineBreaks);
  auto html = converter.convert(source);
  if (!html) return std::nullopt;
  if (!faces.empty()) {
    *html = chatReplaceMatches(*chatPatterns().kaomoji, *html, [&](icu::RegexMatcher& m) {
      return chatEscaped(chatPlaceholder(faces, m));
    });
  }
  std::string out;
  html->toUTF8String(out);
  return out;
}

}  // namespace tolvara
