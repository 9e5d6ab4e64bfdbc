#include "state/composer/differentiation.h"

#include <set>

#include "characters/unicode_case.h"
#include "resolver/variant_resolver.h"
#include "state/app_settings.h"
#include "state/composer/composer_state.h"
#include "text/icu_pattern.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "text/url_detector.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// \w is spelled out: only ASCII word characters stop a hashtag from starting.
const IcuPattern& versionTagPattern() {
  static const IcuPattern pattern("(?<![A-Za-z0-9_#/])#([\\p{L}\\p{N}_]+)");
  return pattern;
}

const IcuPattern& versionTagLinePattern() {
  static const IcuPattern pattern("\\s*(#[\\p{L}\\p{N}_]+\\s*)+");
  return pattern;
}

const IcuPattern& versionLinkLabelPattern() {
  static const IcuPattern pattern(
      "(^|[.!?\\u2026]\\s+|\\n)([\\p{L}\\p{N}][\\p{L}\\p{N} '\\u2019-]{0,30}:\\s*)\\z");
  return pattern;
}

const IcuPattern& versionSentenceEndPattern() {
  static const IcuPattern pattern("(?<=[.!?\\u2026])\\s+(?=[\\p{Lu}\\p{N}\"\\u201C(])");
  return pattern;
}

// Every match replaced: by `replacement`, or by capture group 1 when `keepGroup` is set.
std::u16string versionReplaced(const IcuPattern& pattern, std::u16string_view text,
                               std::u16string_view replacement, bool keepGroup = false) {
  std::u16string out;
  size_t last = 0;
  pattern.forEachMatchGroup(text, keepGroup ? 1 : 0,
                            [&](size_t start, size_t end, size_t groupStart, size_t groupEnd) {
                              out.append(text.substr(last, start - last));
                              if (keepGroup) {
                                out.append(text.substr(groupStart, groupEnd - groupStart));
                              } else {
                                out.append(replacement);
                              }
                              last = end;
                            });
  out.append(text.substr(last));
  return out;
}

std::vector<std::string> versionLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string versionJoined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

struct VersionTagSplit {
  std::string body;
  std::vector<std::string> tags;
};

// Blank lines and lines of hashtags only, taken off the end.
std::vector<std::string> versionTakeTrailingTagLines(std::vector<std::string>& lines) {
  std::vector<std::string> trailing;
  while (!lines.empty() &&
         (isBlank(lines.back()) || versionTagLinePattern().matchesWhole(toUtf16(lines.back())))) {
    trailing.insert(trailing.begin(), lines.back());
    lines.pop_back();
  }
  return trailing;
}

std::vector<std::string> versionTagWords(const std::string& text) {
  std::vector<std::string> words;
  const std::u16string units = toUtf16(text);
  versionTagPattern().forEachMatchGroup(units, 1, [&](size_t, size_t, size_t gs, size_t ge) {
    words.push_back(toUtf8(std::u16string_view(units).substr(gs, ge - gs)));
  });
  return words;
}

VersionTagSplit versionSplitHashtags(const std::string& text) {
  std::vector<std::string> lines = versionLines(trimSpaceEnd(text));
  const auto trailing = versionTakeTrailingTagLines(lines);
  const std::string body = versionJoined(lines, "\n");
  VersionTagSplit split;
  std::set<std::string> seen;
  auto collect = [&](const std::string& word) {
    if (seen.insert(lowerCase(word)).second) split.tags.push_back(word);
  };
  for (const auto& word : versionTagWords(body)) collect(word);
  // Inline hashtags keep their word and lose the "#".
  split.body = trimSpaceEnd(toUtf8(versionReplaced(versionTagPattern(), toUtf16(body), u"", true)));
  for (const auto& line : trailing) {
    for (const auto& word : versionTagWords(line)) collect(word);
  }
  return split;
}

VersionTagSplit versionSplitTrailingTags(const std::string& text) {
  std::vector<std::string> lines = versionLines(trimSpaceEnd(text));
  const auto trailing = versionTakeTrailingTagLines(lines);
  VersionTagSplit split;
  split.body = trimSpaceEnd(versionJoined(lines, "\n"));
  for (const auto& line : trailing) {
    for (const auto& word : versionTagWords(line)) split.tags.push_back(word);
  }
  return split;
}

std::string versionWithTags(const std::string& body, const std::vector<std::string>& tags) {
  if (tags.empty()) return body;
  std::string text = trimSpaceEnd(body) + "\n\n";
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) text += " ";
    text += "#" + tags[i];
  }
  return text;
}

std::string versionRemoveUrls(const std::string& text) {
  const std::u16string units = toUtf16(text);
  const auto links = UrlDetector::find(std::u16string_view(units));
  if (links.empty()) return text;
  std::u16string out;
  size_t previous = 0;
  for (const auto& link : links) {
    std::u16string before = units.substr(previous, link.start - previous);
    // A short label right before the link ("Read more: ") goes with it; its separator stays.
    std::optional<std::pair<size_t, std::u16string>> label;
    versionLinkLabelPattern().forEachMatchGroup(
        before, 1, [&](size_t start, size_t, size_t gs, size_t ge) {
          label = std::make_pair(start, before.substr(gs, ge - gs));
        });
    if (label) before = before.substr(0, label->first) + label->second;
    out += before;
    previous = link.end;
  }
  out += units.substr(previous);
  static const IcuPattern spaceBeforePunctuation("[ \\t]+([.,;:!?])");
  static const IcuPattern spaceRuns("[ \\t]{2,}");
  static const IcuPattern spaceBeforeBreak("[ \\t]+\\n");
  static const IcuPattern breakRuns("\\n{3,}");
  static const IcuPattern trailingColons("[:\\s]+\\z");
  out = versionReplaced(spaceBeforePunctuation, out, u"", true);
  out = versionReplaced(spaceRuns, out, u" ");
  out = versionReplaced(spaceBeforeBreak, out, u"\n");
  out = versionReplaced(breakRuns, out, u"\n\n");
  out = versionReplaced(trailingColons, out, u"");
  return trimSpace(toUtf8(out));
}

std::string versionAiry(const std::string& text) {
  static const IcuPattern paragraphBreak("\\n\\s*\\n");
  const std::u16string units = toUtf16(text);
  std::vector<std::u16string> paragraphs;
  size_t last = 0;
  paragraphBreak.forEachMatch(units, [&](size_t start, size_t end) {
    paragraphs.push_back(units.substr(last, start - last));
    last = end;
  });
  paragraphs.push_back(units.substr(last));
  std::vector<std::string> out;
  for (const auto& paragraph : paragraphs) {
    if (paragraph.size() <= 100 || paragraph.find(u'\n') != std::u16string::npos) {
      out.push_back(toUtf8(paragraph));
      continue;
    }
    std::vector<std::string> pieces;
    size_t from = 0;
    auto addPiece = [&](std::u16string_view piece) {
      std::string trimmed = trimSpace(toUtf8(piece));
      if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
    };
    versionSentenceEndPattern().forEachMatch(paragraph, [&](size_t start, size_t end) {
      addPiece(std::u16string_view(paragraph).substr(from, start - from));
      from = end;
    });
    addPiece(std::u16string_view(paragraph).substr(from));
    out.push_back(versionJoined(pieces, "\n\n"));
  }
  return versionJoined(out, "\n\n");
}

}  // namespace

std::string_view versionTransformLabel(VersionTransform transform) {
  switch (transform) {
    case VersionTransform::fit:
      return "Fit to the limit";
    case VersionTransform::hashtagsToEnd:
      return "Hashtags to the end";
    case VersionTransform::fewerHashtags:
      return "Fewer hashtags";
    case VersionTransform::noHashtags:
      return "No hashtags";
    case VersionTransform::linkInBio:
      return "\"Link in bio\"";
    case VersionTransform::noLink:
      return "Remove link";
    case VersionTransform::airy:
      return "Airy paragraphs";
  }
  return "";
}

NetworkStyle styleFor(std::string_view id) {
  auto in = [&](std::initializer_list<std::string_view> ids) {
    for (auto candidate : ids) {
      if (candidate == id) return true;
    }
    return false;
  };
  if (id == "x") return {"Short and punchy; lead with the hook. One or two hashtags at most.", 2};
  if (id == "linkedin") {
    return {
        "Professional and personal: hook in the first two lines (the rest hides behind "
        "\"…see more\"), short paragraphs, up to 3 hashtags at the end.",
        3};
  }
  if (id == "instagram") {
    return {
        "The caption supports the picture: front-load the first line, hashtags at the end. "
        "Links in captions are not clickable, so say \"link in bio\".",
        5};
  }
  if (id == "tiktok") {
    return {
        "Short caption, a few relevant hashtags; links are not clickable, so point to your "
        "bio.",
        5};
  }
  if (id == "threads") {
    return {"Conversational, like talking to friends. Threads shows one topic tag per post.", 1};
  }
  if (id == "facebook") {
    return {
        "Friendly and conversational; a question invites comments. Hashtags matter little "
        "here.",
        2};
  }
  if (id == "bluesky") return {"Casual and direct, 300 characters. A hashtag or two at most.", 2};
  if (in({"mastodon", "misskey"})) {
    return {
        "Hashtags are how people find posts here (there is no algorithm), so keep a few at "
        "the end; write them in CamelCase for screen readers.",
        5};
  }
  if (id == "nostr") return {"Plain notes; hashtags at the end help relays index them.", 3};
  if (in({"reddit", "lemmy"})) {
    return {
        "The title carries the post; write for that community, no hashtags, no marketing "
        "tone.",
        3};
  }
  if (id == "youtube_posts") {
    return {
        "Talk to your subscribers: a question or a poll works well. About 280 characters "
        "show before \"Read more\".",
        3};
  }
  if (id == "youtube")
    return {"The description: first two lines matter most; hashtags at the end.", 3};
  if (id == "pinterest") {
    return {"Describe what people will find, with the words they would search for.", 3};
  }
  if (id == "snapchat") return {"A short caption on top of the picture.", 3};
  if (id == "tumblr") {
    return {"Tags go in the tags field, and people browse by them; the post can be playful.", 3};
  }
  if (id == "google_business") {
    return {"What customers need: an offer, an event, opening hours. No hashtags.", 3};
  }
  if (id == "parler") return {"Short and direct: 300 characters, or 2000 with Parler Premium.", 3};
  if (id == "locals") {
    return {"Talk to your community: the people who read it chose to support you.", 3};
  }
  if (in({"telegram", "discord", "matrix", "whatsapp"})) {
    return {"A message to people who joined your channel: conversational, no hashtags needed.", 3};
  }
  if (in({"wordpress", "ghost", "emdash", "writefreely", "micropub", "devto", "hashnode",
          "substack"})) {
    return {
        "Long form: a clear title, a strong first paragraph. Tags go in the tags field, not "
        "the text.",
        3};
  }
  return {"Write it the way people there talk.", 3};
}

std::string applyTransform(VersionTransform transform, const std::string& text,
                           const PlatformDescriptor& descriptor) {
  switch (transform) {
    case VersionTransform::fit:
      if (!descriptor.text.maxLength || TextCounter::fits(text, descriptor.text)) return text;
      return TextSplitter::truncate(text, descriptor.text);
    case VersionTransform::hashtagsToEnd: {
      const auto split = versionSplitHashtags(text);
      return versionWithTags(split.body, split.tags);
    }
    case VersionTransform::fewerHashtags: {
      auto split = versionSplitHashtags(text);
      const auto keep = static_cast<size_t>(std::max(0, styleFor(descriptor.id).tags));
      if (split.tags.size() > keep) split.tags.resize(keep);
      return versionWithTags(split.body, split.tags);
    }
    case VersionTransform::noHashtags:
      return versionSplitHashtags(text).body;
    case VersionTransform::linkInBio: {
      const auto split = versionSplitTrailingTags(text);
      const std::string stripped = versionRemoveUrls(split.body);
      if (stripped == trimSpace(split.body)) return text;  // there was no link
      return versionWithTags(trimSpaceEnd(stripped) + "\n\nLink in bio.", split.tags);
    }
    case VersionTransform::noLink: {
      const auto split = versionSplitTrailingTags(text);
      return versionWithTags(versionRemoveUrls(split.body), split.tags);
    }
    case VersionTransform::airy:
      return versionAiry(text);
  }
  return text;
}

std::vector<VersionTransform> usefulTransforms(const std::string& text,
                                               const PlatformDescriptor& descriptor) {
  std::vector<VersionTransform> useful;
  const std::string original = trimSpace(text);
  for (std::size_t i = 0; i < EnumTraits<VersionTransform>::names.size(); ++i) {
    const auto transform = static_cast<VersionTransform>(i);
    if (transform == VersionTransform::fit && descriptor.text.threads) continue;
    if (trimSpace(applyTransform(transform, text, descriptor)) != original) {
      useful.push_back(transform);
    }
  }
  return useful;
}

std::string baseVersionText(const ComposerState& state, const ConnectedAccount& account,
                            const PlatformDescriptor& descriptor, const AppSettings& settings) {
  ResolverOptions options = settings.resolverOptions();
  options.overflow = OverflowStrategy::error;
  Post post = state.toPost("version", Timestamp{}, PostStatus::draft);
  post.text = state.joinedParts();
  post.additionalParts.clear();
  PostTarget target = post.targetFor(account.id).value_or(PostTarget{.accountId = account.id});
  target.overrides.text.reset();
  return VariantResolver{options}.resolve(post, target, descriptor, account).text;
}

}  // namespace tolvara
