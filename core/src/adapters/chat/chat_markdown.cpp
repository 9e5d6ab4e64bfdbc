#include "adapters/chat/chat_markdown.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "text/network_text_transforms.h"
#include "util/html_escape.h"

namespace tolvara {
namespace {

// Placeholders that cannot come from typed text: kaomoji between U+0001 and U+0002, finished
// fragments (links, addresses) between two U+0000.
constexpr char16_t kKaomojiOpen = u'\u0001';
constexpr char16_t kKaomojiClose = u'\u0002';
constexpr char16_t kKept = u'\u0000';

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

using Text = icu::UnicodeString;

Text group(icu::RegexMatcher& matcher, int number) {
  UErrorCode status = U_ZERO_ERROR;
  if (matcher.start(number, status) < 0) return {};
  return matcher.group(number, status);
}

// `text` with every match of `pattern` replaced by what `replace` makes of it.
template <typename Replace>
Text replaceMatches(const icu::RegexPattern& pattern, const Text& text, Replace&& replace) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  Text out;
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
Text splitMatches(const icu::RegexPattern& pattern, const Text& text, Between&& between,
                  Match&& match) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  Text out;
  int32_t last = 0;
  while (U_SUCCESS(status) && matcher->find(status)) {
    const int32_t start = matcher->start(status);
    out.append(between(Text(text, last, start - last)));
    out.append(match(*matcher));
    last = matcher->end(status);
  }
  out.append(between(Text(text, last, text.length() - last)));
  return out;
}

Text escaped(const Text& text) {
  std::string utf8;
  text.toUTF8String(utf8);
  return Text::fromUTF8(escapeHtml(utf8));
}

Text number(std::size_t value) {
  return Text::fromUTF8(std::to_string(value));
}

std::size_t indexOf(icu::RegexMatcher& matcher) {
  std::string digits;
  group(matcher, 1).toUTF8String(digits);
  return std::stoul(digits);
}

class Converter {
 public:
  explicit Converter(bool brLineBreaks)
      : separator_(brLineBreaks ? "<br>" : "\n"), br_(brLineBreaks) {}

  std::optional<Text> convert(const Text& text) {
    const ChatPatterns& p = chatPatterns();
    Text html = splitMatches(
        *p.fence, text, [&](const Text& between) { return inlineCode(between); },
        [&](icu::RegexMatcher& m) {
          formatted_ = true;
          Text code = group(m, 2);
          if (code.endsWith(Text(u'\n'))) code.truncate(code.length() - 1);
          const Text language = group(m, 1);
          Text out = language.isEmpty()
                         ? Text(u"<pre><code>")
                         : Text(u"<pre><code class=\"language-") + language + Text(u"\">");
          return out + escaped(code) + Text(u"</code></pre>");
        });
    if (!formatted_) return std::nullopt;
    return html;
  }

 private:
  Text inlineCode(const Text& text) {
    return splitMatches(
        *chatPatterns().codeSpan, text, [&](const Text& between) { return emphasis(between); },
        [&](icu::RegexMatcher& m) {
          formatted_ = true;
          return Text(u"<code>") + escaped(group(m, 1)) + Text(u"</code>");
        });
  }

  Text emphasis(const Text& segment) {
    if (segment.isEmpty()) return {};
    const ChatPatterns& p = chatPatterns();
    std::vector<Text> kept;
    const auto keep = [&](Text fragment) {
      kept.push_back(std::move(fragment));
      return Text(kKept) + number(kept.size() - 1) + Text(kKept);
    };
    Text text = replaceMatches(*p.link, segment, [&](icu::RegexMatcher& m) {
      formatted_ = true;
      return keep(Text(u"<a href=\"") + escaped(group(m, 2)) + Text(u"\">") + escaped(group(m, 1)) +
                  Text(u"</a>"));
    });
    // Bare addresses are linked by the network itself; kept aside only so that their
    // underscores and asterisks are not read as emphasis.
    text = replaceMatches(*p.address, text,
                          [&](icu::RegexMatcher& m) { return keep(escaped(m.group(status_))); });
    text = escaped(text);
    const auto wrap = [&](const char16_t* open, const char16_t* close) {
      return [this, open, close](icu::RegexMatcher& m) {
        formatted_ = true;
        Text inner = group(m, 1);
        if (inner.isEmpty()) inner = group(m, 2);
        return Text(open) + inner + Text(close);
      };
    };
    text = replaceMatches(*p.bold, text, wrap(u"<b>", u"</b>"));
    text = replaceMatches(*p.strike, text, wrap(u"<s>", u"</s>"));
    text = replaceMatches(*p.italicStar, text, wrap(u"<i>", u"</i>"));
    text = replaceMatches(*p.italicUnderscore, text, wrap(u"<i>", u"</i>"));
    text = quotes(text);
    return replaceMatches(*p.kept, text, [&](icu::RegexMatcher& m) { return kept[indexOf(m)]; });
  }

  Text quotes(const Text& segment) {
    std::vector<Text> items;
    std::vector<Text> pending;
    const auto flush = [&] {
      if (pending.empty()) return;
      Text quote(u"<blockquote>");
      for (std::size_t i = 0; i < pending.size(); ++i) {
        if (i > 0) quote += separator_;
        quote += pending[i];
      }
      items.push_back(quote + Text(u"</blockquote>"));
      pending.clear();
      formatted_ = true;
    };
    int32_t start = 0;
    while (true) {
      int32_t end = segment.indexOf(u'\n', start);
      const bool last = end < 0;
      if (last) end = segment.length();
      const Text line(segment, start, end - start);
      if (line.startsWith(Text(u"&gt; ")) || line == Text(u"&gt;")) {
        pending.push_back(line.length() <= 5 ? Text() : Text(line, 5));
      } else {
        flush();
        items.push_back(line);
      }
      if (last) break;
      start = end + 1;
    }
    flush();
    Text out;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0 && !(br_ && items[i - 1].endsWith(Text(u"</blockquote>")))) out += separator_;
      out += items[i];
    }
    return out;
  }

  Text separator_;
  bool br_;
  bool formatted_ = false;
  UErrorCode status_ = U_ZERO_ERROR;
};

}  // namespace

std::optional<std::string> chatMarkdownToHtml(std::string_view text, bool brLineBreaks) {
  const std::u16string units = [&] {
    const Text whole =
        Text::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return std::u16string(whole.getBuffer(), static_cast<std::size_t>(whole.length()));
  }();
  const auto spans = NetworkTextTransforms::kaomojiSpans(std::u16string_view(units));
  std::vector<Text> faces;
  Text source;
  std::size_t last = 0;
  for (const TextSpan& span : spans) {
    source.append(Text(units.data() + last, static_cast<int32_t>(span.start - last)));
    faces.emplace_back(units.data() + span.start, static_cast<int32_t>(span.end - span.start));
    source += Text(kKaomojiOpen) + number(faces.size() - 1) + Text(kKaomojiClose);
    last = span.end;
  }
  source.append(Text(units.data() + last, static_cast<int32_t>(units.size() - last)));

  Converter converter(brLineBreaks);
  auto html = converter.convert(source);
  if (!html) return std::nullopt;
  if (!faces.empty()) {
    *html = replaceMatches(*chatPatterns().kaomoji, *html,
                           [&](icu::RegexMatcher& m) { return escaped(faces[indexOf(m)]); });
  }
  std::string out;
  html->toUTF8String(out);
  return out;
}

}  // namespace tolvara
