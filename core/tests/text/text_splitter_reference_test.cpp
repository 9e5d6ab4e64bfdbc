// The splitter counts candidate parts from the counts of their pieces; these cases check every
// result against a slow splitter that counts each candidate part whole, on texts whose joins
// are hard to count apart: links across break points, emoji sequences, CJK runs without
// spaces, marks that cling to a space, decomposed letters and CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "characters/grapheme_clusters.h"
#include "text/icu_pattern.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// --- The slow splitter: every candidate part counted whole. ---

bool referenceFits(std::string_view text, const TextRules& rules, long limit) {
  return static_cast<long>(TextCounter::count(text, rules)) <= limit;
}

std::vector<std::string> referenceParagraphs(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      size_t run = pos;
      while (run < text.size() && text[run] == '\n') ++run;
      if (run - pos >= 2) {
        out.emplace_back(text.substr(start, pos - start));
        start = run;
      }
      pos = run;
    } else {
      ++pos;
    }
  }
  out.emplace_back(text.substr(start));
  return out;
}

std::vector<std::string> referenceSentences(const std::string& paragraph) {
  static const IcuPattern pattern(
      "[.!?\\u2026]*(?:[^.!?\\u2026]|[.!?\\u2026]+(?=[^\\s.!?\\u2026\"\\u201D\\u2019)]))+"
      "(?:(?:[.!?\\u2026]+[\"\\u201D\\u2019)]*)+|$)");
  const std::u16string text = toUtf16(paragraph);
  std::vector<std::string> out;
  pattern.forEachMatch(text, [&](size_t start, size_t end) {
    std::string sentence = trimSpace(toUtf8(std::u16string_view(text).substr(start, end - start)));
    if (!sentence.empty()) out.push_back(std::move(sentence));
  });
  if (out.empty()) out.push_back(paragraph);
  return out;
}

std::vector<std::string> referenceWords(std::string_view sentence) {
  std::vector<std::string> words;
  std::string current;
  size_t pos = 0;
  while (pos < sentence.size()) {
    const size_t start = pos;
    const char32_t c = decodeUtf8At(sentence, pos);
    if (isTrimmedSpace(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(sentence.substr(start, pos - start));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

class ReferenceSplitter {
 public:
  ReferenceSplitter(const TextRules& rules, long limit) : rules_(rules), limit_(limit) {}

  std::vector<std::string> run(std::string_view text) {
    for (const std::string& paragraph : referenceParagraphs(text)) addParagraph(paragraph);
    flush();
    return std::move(result_);
  }

 private:
  bool fits(std::string_view text) const { return referenceFits(text, rules_, limit_); }

  void flush() {
    std::string part = trimSpace(current_);
    if (!part.empty()) result_.push_back(std::move(part));
    current_.clear();
  }

  bool place(std::string_view separator, const std::string& piece) {
    std::string candidate = current_.empty() ? piece : current_ + std::string(separator) + piece;
    if (fits(candidate)) {
      current_ = std::move(candidate);
      return true;
    }
    flush();
    if (fits(piece)) {
      current_ = piece;
      return true;
    }
    return false;
  }

  void addParagraph(const std::string& paragraph) {
    if (place("\n\n", paragraph)) return;
    for (const std::string& sentence : referenceSentences(paragraph)) addSentence(sentence);
  }

  void addSentence(const std::string& sentence) {
    if (place(" ", sentence)) return;
    for (const std::string& word : referenceWords(sentence)) addWord(word);
  }

  void addWord(const std::string& word) {
    if (place(" ", word)) return;
    for (const std::string& cluster : graphemeClusters(std::string_view(word))) {
      if (!current_.empty() && !fits(current_ + cluster)) {
        result_.push_back(std::move(current_));
        current_.clear();
      }
      current_ += cluster;
    }
  }

  const TextRules& rules_;
  long limit_;
  std::vector<std::string> result_;
  std::string current_;
};

std::vector<std::string> referenceSplit(std::string_view text, const TextRules& rules,
                                        bool numbered) {
  if (!rules.maxLength || TextCounter::fits(text, rules)) return {std::string(text)};
  const long max = *rules.maxLength;
  if (!numbered) return ReferenceSplitter(rules, max).run(text);
  std::vector<std::string> parts = ReferenceSplitter(rules, max - 8).run(text);
  const size_t widest = TextSplitter::suffixLength(parts.size());
  if (widest >= 8) parts = ReferenceSplitter(rules, max - static_cast<long>(widest)).run(text);
  return TextSplitter::number(parts);
}

// --- Varied texts. ---

// The same sequence on every run, so a failure can be repeated.
class ReferenceTextMaker {
 public:
  explicit ReferenceTextMaker(std::uint32_t seed) : state_(seed) {}

  std::string text(size_t tokens) {
    std::string out;
    for (size_t i = 0; i < tokens; ++i) {
      out += pick(kTokens);
      out += pick(kGaps);
    }
    return out;
  }

 private:
  template <size_t N>
  const char* pick(const char* const (&items)[N]) {
    state_ = state_ * 1664525u + 1013904223u;
    return items[(state_ >> 8) % N];
  }

  static constexpr const char* kTokens[] = {
      "The",
      "quick",
      "brown",
      "fox.",
      "Jumps!",
      "over?",
      "lazy…",
      "\"dog.\"",
      "(river).",
      "https://example.com/a/long/path?x=1&y=2",
      "example.com",
      "a.co",
      "t.co/abcdef",
      "http://☃.net/snow",
      "mail@example.org",
      "@alice@mastodon.social",
      "@bob",
      "3.14",
      "example.com/path.",
      "www.exa",
      "mple.org",
      "👨‍👩‍👧",
      "🇫🇷🇩🇪",
      "1️⃣",
      "👍🏽",
      "❤️",
      "日本語のテキストは空白なしで続きます",
      "中文句子。",
      "한국어",
      "\u1100\u1161\u11A8",
      "Cafe\u0301",
      "\u0301clinging",
      "\u0600",
      "e\u0301e\u0301e\u0301",
      "\u0915\u093F",
      "averyveryveryveryverylongwordwithoutanybreakwhatsoever",
      "https://example.com/"
      "averyveryveryveryverylongpathwithoutanybreak",
      "x",
  };
  static constexpr const char* kGaps[] = {" ",      " ",  " ",    "  ",       "\n",     "\n\n",
                                          "\n\n\n", "\t", "\r\n", "\r\n\r\n", " \n\n ", ". "};
  std::uint32_t state_;
};

TEST(TextSplitterReference, SameResultsAsCountingEveryCandidateWhole) {
  const CountingRule countings[] = {CountingRule::graphemes, CountingRule::utf16,
                                    CountingRule::utf8Bytes, CountingRule::codePoints,
                                    CountingRule::weightedX, CountingRule::codePointsWithUrlWeight};
  ReferenceTextMaker maker(17);
  for (int sample = 0; sample < 24; ++sample) {
    const std::string text = maker.text(10 + static_cast<size_t>(sample) * 2);
    for (const CountingRule counting : countings) {
      for (const int max : {14, 30, 60}) {
        TextRules rules;
        rules.counting = counting;
        rules.maxLength = max;
        rules.countFullMentions = sample % 2 == 0;
        if (sample % 3 == 0) rules.urlWeight = 10;
        for (const bool numbered : {false, true}) {
          ASSERT_EQ(TextSplitter::split(text, rules, numbered),
                    referenceSplit(text, rules, numbered))
              << "sample " << sample << ", rule " << static_cast<int>(counting) << ", max " << max
              << ", numbered " << numbered << ", text:\n"
              << text;
        }
      }
    }
  }
}

TEST(TextSplitterReference, JoinsThatCountDifferentlyTogether) {
  // Each text has a join that a count of its pieces apart would get wrong.
  struct Case {
    const char* text;
    CountingRule counting;
  };
  const Case cases[] = {
      // A mark after the space clings to it: one cluster, not two.
      {"aaaa \u0301bbb \u0301ccc \u0301ddd", CountingRule::graphemes},
      // A prepended sign holds on to the space after it.
      {"aa\u0600 bb\u0600 cc\u0600 dd", CountingRule::graphemes},
      // CR before the line break is one cluster with it.
      {"aaaa\r\n\r\nbbbb\r\n\r\ncccc", CountingRule::graphemes},
      // A decomposed letter composes under the weighted count.
      {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", CountingRule::weightedX},
      // A short link weighs more than its letters; a long one less.
      {"see a.co and b.co and c.co then more words", CountingRule::codePointsWithUrlWeight},
      {"look https://example.com/a/long/path/segment/x ok", CountingRule::weightedX},
      // A word longer than a part that holds a link somewhere inside it.
      {"prefixhttps://example.com/longpathsegment/and/more/text/to/cut",
       CountingRule::codePointsWithUrlWeight},
      {"日本語のテキストは空白なしで続きます日本語のテキストは空白なしで続きます",
       CountingRule::weightedX},
      {"👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧 "
       "🇫🇷🇩🇪🇫🇷 "
       "1️⃣2️⃣3️⃣",
       CountingRule::weightedX},
  };
  for (const Case& c : cases) {
    // Every limit, so that some part ends right at each join.
    for (int max = 2; max <= 32; ++max) {
      TextRules rules;
      rules.counting = c.counting;
      rules.maxLength = max;
      EXPECT_EQ(TextSplitter::split(c.text, rules, false), referenceSplit(c.text, rules, false))
          << c.text << " under " << max;
    }
  }
}

// A split of an edited text resumes after the last paragraph the edit left alone; every result
// must be the one a split from the start gives. Each script edits a long text step by step
// (an edit: where, counted from the end when negative; how many bytes go; what comes in).
TEST(TextSplitterReference, EditedTextsSplitAsFromTheStart) {
  struct Edit {
    std::ptrdiff_t at;
    size_t remove;
    std::string insert;
  };
  const auto typed = [](std::ptrdiff_t at, const std::string& keys) {
    std::vector<Edit> edits;
    for (size_t i = 0; i < keys.size(); ++i) {
      edits.push_back({at < 0 ? at : at + static_cast<std::ptrdiff_t>(i), 0, keys.substr(i, 1)});
    }
    return edits;
  };
  struct Script {
    const char* name;
    std::vector<Edit> edits;
  };
  ReferenceTextMaker maker(29);
  const std::string original = maker.text(320);
  ASSERT_GT(original.size(), 2000u);
  // A line break more after each paragraph break, last first so that the places hold.
  std::vector<Edit> longerBreaks;
  for (size_t at = original.find("\n\n"); at != std::string::npos;
       at = original.find("\n\n", at + 2)) {
    const size_t end = original.find_first_not_of('\n', at);
    if (end == std::string::npos) break;
    longerBreaks.insert(longerBreaks.begin(), {static_cast<std::ptrdiff_t>(end), 0, "\n"});
    at = end;
  }
  ASSERT_GT(longerBreaks.size(), 8u);
  const auto breakAt = static_cast<std::ptrdiff_t>(original.find("\n\n", 1000));
  ASSERT_GT(breakAt, 0);
  const std::string pasted =
      "Pasted words. https://example.com/pasted?x=1 and more.\n\nA new paragraph 👍🏽 with "
      "@carol@example.social in it, long enough to fill a part or two of its own, and then "
      "some more words to go.\n\nThe end of the paste";
  const std::vector<Script> scripts = {
      {"control: nothing edited", {}},
      {"typed at the end", typed(-1, "and then the fox said #hello")},
      {"typed in the middle", typed(900, "inserted words.")},
      {"a line break more after every paragraph break", longerBreaks},
      // One more line break after a paragraph break, the break made single, then restored.
      {"line breaks at a paragraph break",
       {{breakAt + 2, 0, "\n"}, {breakAt, 3, "\n"}, {breakAt, 1, "\n\n\n"}}},
      {"deleted across part boundaries", {{700, 450, ""}, {300, 1, ""}, {-40, 39, ""}}},
      {"pasted in the middle and at the end", {{1200, 0, pasted}, {-1, 0, pasted}}},
      {"replaced, then put back", {{800, 200, "short"}, {800, 5, original.substr(800, 200)}}},
  };

  const CountingRule countings[] = {CountingRule::graphemes, CountingRule::weightedX,
                                    CountingRule::codePointsWithUrlWeight};
  for (const Script& script : scripts) {
    for (const CountingRule counting : countings) {
      for (const int max : {60, 280}) {
        TextRules rules;
        rules.counting = counting;
        rules.maxLength = max;
        rules.countFullMentions = max == 60;
        std::string text = original;
        ASSERT_EQ(TextSplitter::split(text, rules, true), referenceSplit(text, rules, true))
            << script.name << ": the text before any edit";
        for (size_t step = 0; step < script.edits.size(); ++step) {
          const Edit& edit = script.edits[step];
          const auto size = static_cast<std::ptrdiff_t>(text.size());
          // Edits fall between characters, as the composer's do.
          const auto between = [&](size_t pos) {
            while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
              ++pos;
            return pos;
          };
          const size_t at = between(static_cast<size_t>(
              std::clamp<std::ptrdiff_t>(edit.at < 0 ? size + 1 + edit.at : edit.at, 0, size)));
          const size_t end = between(std::min(at + edit.remove, text.size()));
          text.replace(at, end - at, edit.insert);
          for (const bool numbered : {true, false}) {
            ASSERT_EQ(TextSplitter::split(text, rules, numbered),
                      referenceSplit(text, rules, numbered))
                << script.name << ", step " << step << ", rule " << static_cast<int>(counting)
                << ", max " << max << ", numbered " << numbered;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolvara
