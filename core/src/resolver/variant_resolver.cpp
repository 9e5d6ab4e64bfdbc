#include "resolver/variant_resolver.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "article/article_renderer.h"
#include "article/article_text.h"
#include "audio/audio_tag_effects.h"
#include "model/paragraph_media.h"
#include "resolver/variant_media_grouping.h"
#include "resolver/variant_title.h"
#include "text/emphasis.h"
#include "text/network_text_transforms.h"
#include "text/standard_uri.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "text/url_detector.h"
#include "util/joined.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool isTextCard(const MediaAttachment& m) {
  return m.generated && !m.derivedFrom;
}

bool extraIsTrue(const Json& extra, std::string_view key) {
  if (!extra.is_object()) return false;
  const auto found = extra.find(key);
  return found != extra.end() && found->is_boolean() && found->get<bool>();
}

// The account's own option values ("postDefaults" in its config); absent or not an object
// counts as none.
Json postDefaultsOf(const ConnectedAccount& account) {
  if (account.config.is_object()) {
    const auto found = account.config.find("postDefaults");
    if (found != account.config.end() && found->is_object()) return *found;
  }
  return Json::object();
}

// A JSON value under the key, a null counting as absent.
const Json* valueOf(const Json& map, const std::string& key) {
  if (!map.is_object()) return nullptr;
  const auto found = map.find(key);
  if (found == map.end() || found->is_null()) return nullptr;
  return &*found;
}

// Trimmed, one leading "#" removed, every white space removed.
std::string cleanTag(std::string_view tag) {
  std::string trimmed = trimSpace(tag);
  std::string_view rest = trimmed;
  if (rest.starts_with('#')) rest.remove_prefix(1);
  std::string out;
  for (size_t pos = 0; pos < rest.size();) {
    const size_t start = pos;
    const char32_t c = decodeUtf8At(rest, pos);
    if (!isTrimmedSpace(c)) out.append(rest.substr(start, pos - start));
  }
  return out;
}

bool isAsciiWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the text holds "#" and the tag as a hashtag of its own: case-sensitive, with no ASCII
// word character right before the "#" or right after the tag.
bool holdsHashtag(std::string_view text, const std::string& tag) {
  const std::string hashtag = "#" + tag;
  for (size_t at = text.find(hashtag); at != std::string_view::npos;
       at = text.find(hashtag, at + 1)) {
    const size_t after = at + hashtag.size();
    const bool wordBefore = at > 0 && isAsciiWordChar(text[at - 1]);
    const bool wordAfter = after < text.size() && isAsciiWordChar(text[after]);
    if (!wordBefore && !wordAfter) return true;
  }
  return false;
}

// Avoids appending the link twice: it counts as present when written exactly, or equal after
// normalising both (a bare domain in the text counts as https).
bool holdsLink(std::string_view text, const std::string& link) {
  const std::optional<std::string> standard = standardUriForm(link);
  for (const UrlMatch& found : UrlDetector::find(text)) {
    if (found.text == link || (standard && found.normalized() == *standard)) return true;
  }
  return false;
}

// Every medium of the post with one of the ids, in the order of the ids.
std::vector<MediaAttachment> mediaWithIds(const Post& post, const std::vector<std::string>& ids) {
  std::vector<MediaAttachment> out;
  for (const std::string& id : ids) {
    for (const MediaAttachment& m : post.media) {
      if (m.id == id) out.push_back(m);
    }
  }
  return out;
}

// The most UTF-16 units of a title taken from the words for a network without a title limit.
constexpr std::ptrdiff_t kDerivedTitleLength = 120;

// One post resolved for one account, one decision after the other; `notes_` collects every
// decision in the order it is made.
class Resolution {
 public:
  Resolution(const ResolverOptions& options, const Post& post, const PostTarget& target,
             const PlatformDescriptor& descriptor, const ConnectedAccount& account)
      : options_(options),
        post_(post),
        target_(target),
        overrides_(target.overrides),
        descriptor_(descriptor),
        rules_(descriptor.text),
        mediaRules_(descriptor.media),
        name_(descriptor.displayName),
        tier_(account.tier),
        threadCapable_(descriptor.text.threads && isAutomatic(account.tier)),
        postDefaults_(canonicalOptionKeys(descriptor.options, postDefaultsOf(account))),
        overrideExtra_(canonicalOptionKeys(descriptor.options, target.overrides.extra.is_object()
                                                                   ? target.overrides.extra
                                                                   : Json::object())) {}

  PostVariant run(bool delegateSchedule) {
    chooseArticle();
    chooseMedia();
    bindParagraphs();
    stripsEmphasis_ = extraIsTrue(overrides_.extra, "emphasisMarkup") && !rules_.markdown;
    writeParts();
    appendLinkAndTags();
    shapeText();
    fitSingleText();
    spreadMedia();
    placeMediaInJoinedParts();
    markParagraphs();
    chooseTitle();
    return assemble(delegateSchedule);
  }

 private:
  // The article goes out only where the network takes articles and, when the network
  // makes it an option, the option is on for this account.
  void chooseArticle() {
    bool on = true;
    if (descriptor_.articleOptionId) {
      on = false;
      if (isAutomatic(tier_)) {
        const Json* value = valueOf(overrideExtra_, *descriptor_.articleOptionId);
        if (!value) value = valueOf(postDefaults_, *descriptor_.articleOptionId);
        on = value && value->is_boolean() && value->get<bool>();
      }
    }
    if (post_.article && descriptor_.articleFormat && !overrides_.text && on) {
      article_ = post_.article->withoutBlocks(overrides_.excludedBlockIds);
    }
  }

  // The media the network receives, the story's media, and whether only a text card goes out.
  void chooseMedia() {
    if (article_) {
      media_ = article_->mediaIn(post_.media);
    } else if (!overrides_.mediaIds) {
      std::copy_if(post_.media.begin(), post_.media.end(), std::back_inserter(media_),
                   [](const MediaAttachment& m) { return !m.generated; });
    } else {
      media_ = mediaWithIds(post_, *overrides_.mediaIds);
    }
    media_ = withEffectiveAudioTags(post_, media_);
    if (overrides_.storyMediaIds) storyMedia_ = mediaWithIds(post_, *overrides_.storyMediaIds);
    textCardOnly_ = extraIsTrue(overrides_.extra, "textCardOnly") && !media_.empty() &&
                    std::all_of(media_.begin(), media_.end(), isTextCard);
  }

  // Media bound to paragraphs, where the network shows them so and the words are the post's.
  void bindParagraphs() {
    const ParagraphMediaStyle style = mediaRules_.paragraphMediaStyle;
    const bool styleApplies = style == ParagraphMediaStyle::markers ||
                              (style == ParagraphMediaStyle::sections && isAutomatic(tier_));
    if (article_ || style == ParagraphMediaStyle::none || !post_.hasParagraphMedia() ||
        isBlank(post_.text) || overrides_.text || textCardOnly_ || !styleApplies) {
      return;
    }
    const auto paragraphs = static_cast<std::int64_t>(paragraph_media::split(post_.text).size());
    binding_ = paragraph_media::present(
        paragraph_media::normalized(post_.paragraphMedia, {.paragraphs = paragraphs}), media_);
    if (binding_.empty()) return;
    media_ = paragraph_media::ordered(media_, binding_);
    storyMedia_ = paragraph_media::ordered(storyMedia_, post_.paragraphMedia);
  }

  std::string withoutEmphasis(std::string_view text) const {
    return stripsEmphasis_ ? stripEmphasis(text) : std::string(text);
  }

  std::string prepared(std::string_view text) const {
    return NetworkTextTransforms::adapt(withoutEmphasis(trimSpaceEnd(text)), descriptor_);
  }

  // The parts the user wrote (each may start a thread part) and the text they make together.
  void writeParts() {
    if (article_) {
      articleComposerText_ = toComposerText(*article_);
      if (!isBlank(articleComposerText_)) written_.push_back(prepared(articleComposerText_));
      partMap_ = {0};
    } else if (!overrides_.text) {
      std::vector<std::string> sources{post_.text};
      sources.insert(sources.end(), post_.additionalParts.begin(), post_.additionalParts.end());
      for (const std::string& source : sources) {
        if (!isBlank(source)) written_.push_back(prepared(source));
        partMap_.push_back(written_.empty() ? 0 : written_.size() - 1);
      }
    }
    baseText_ = overrides_.text ? trimSpaceEnd(NetworkTextTransforms::adapt(
                                      withoutEmphasis(*overrides_.text), descriptor_))
                                : trimSpaceEnd(joined(written_, "\n\n"));
  }

  // The link and the hashtags that go at the end of the words, unless they are already there.
  void appendLinkAndTags() {
    link_ = overrides_.link ? overrides_.link : post_.link;
    for (const std::string& tag : post_.tags) {
      if (isBlank(tag)) continue;
      // A tag of nothing but "#" and white space would go out as a lone "#".
      std::string cleaned = cleanTag(tag);
      if (!cleaned.empty()) tags_.push_back(std::move(cleaned));
    }
    std::string searchText = baseText_;
    if (link_ && !link_->empty() && !descriptor_.linkField && options_.appendLink &&
        rules_.linkInText && !holdsLink(baseText_, *link_)) {
      appended_.push_back(*link_);
      searchText = baseText_ + "\n\n" + *link_;
    }
    if (!tags_.empty() && rules_.hashtags && !rules_.tagField && options_.appendHashtags &&
        !overrides_.text) {
      std::vector<std::string> hashtags;
      for (const std::string& tag : tags_) {
        if (!holdsHashtag(searchText, tag)) hashtags.push_back("#" + tag);
      }
      if (!hashtags.empty()) appended_.push_back(joined(hashtags, " "));
    }
  }

  // A text card alone, a thread of the written parts, or one post.
  void shapeText() {
    if (textCardOnly_) {
      notes_.push_back(ValidationIssue::info(
          "text.card_only",
          name_ + " gets only the text card; your words are in the picture and its "
                  "description",
          "text"));
      return;
    }
    if (written_.size() > 1 && threadCapable_) {
      std::vector<std::string> last;
      if (!written_.back().empty()) last.push_back(written_.back());
      last.insert(last.end(), appended_.begin(), appended_.end());
      std::vector<std::string> parts = written_;
      parts.back() = joined(last, "\n\n");
      source_ = parts;
      writtenThread(parts);
      text_ = threadParts_.front();
      return;
    }
    std::vector<std::string> pieces;
    if (!baseText_.empty()) pieces.push_back(baseText_);
    pieces.insert(pieces.end(), appended_.begin(), appended_.end());
    text_ = joined(pieces, "\n\n");
    source_ = std::vector<std::string>{text_};
    if (written_.size() > 1) {
      notes_.push_back(ValidationIssue::info(
          "text.parts_joined",
          fmt::format("{} gets the {} parts as one post", name_, written_.size()), "text"));
    }
  }

  void noteThreaded(size_t parts) {
    notes_.push_back(ValidationIssue::info(
        "text.threaded", fmt::format("Published as a {}-part thread on {}", parts, name_), "text"));
  }

  // The parts the user wrote, each starting a new thread part.
  void writtenThread(const std::vector<std::string>& parts) {
    switch (options_.overflow) {
      case OverflowStrategy::threadOrError:
      case OverflowStrategy::threadOrTruncate: {
        SplitParts split =
            TextSplitter::splitPartsWithStarts(parts, rules_, options_.threadNumbering);
        threadParts_ = std::move(split.parts);
        partStarts_ = std::move(split.starts);
        break;
      }
      case OverflowStrategy::truncate: {
        const size_t room = options_.threadNumbering ? TextSplitter::suffixLength(parts.size()) : 0;
        std::vector<std::string> cut;
        for (size_t i = 0; i < parts.size(); ++i) {
          cut.push_back(TextSplitter::truncate(parts[i], rules_, static_cast<int>(room)));
          if (cut.back() != parts[i]) {
            notes_.push_back(ValidationIssue::warning(
                "text.truncated",
                fmt::format("Part {} truncated from {} to {} characters for {}", i + 1,
                            TextCounter::count(parts[i], rules_),
                            static_cast<std::int64_t>(rules_.maxLength.value_or(0)) -
                                static_cast<std::int64_t>(room),
                            name_),
                "text"));
          }
        }
        threadParts_ = options_.threadNumbering ? TextSplitter::number(cut) : cut;
        partStarts_ = consecutiveStarts(parts.size());
        break;
      }
      case OverflowStrategy::error: {
        threadParts_ = options_.threadNumbering ? TextSplitter::number(parts) : parts;
        for (size_t i = 0; i < threadParts_.size(); ++i) {
          const size_t count = TextCounter::count(threadParts_[i], rules_);
          if (rules_.maxLength && count > static_cast<size_t>(std::max(0, *rules_.maxLength))) {
            notes_.push_back(
                ValidationIssue::error("text.too_long",
                                       fmt::format("Part {} is {}/{} characters for {}", i + 1,
                                                   count, *rules_.maxLength, name_),
                                       "text"));
          }
        }
        partStarts_ = consecutiveStarts(parts.size());
        break;
      }
    }
    noteThreaded(threadParts_.size());
  }

  static std::vector<size_t> consecutiveStarts(size_t count) {
    std::vector<size_t> starts(count);
    for (size_t i = 0; i < count; ++i) starts[i] = i;
    return starts;
  }

  // One text that is too long is split, cut or left with an error.
  void fitSingleText() {
    const bool sectionThread = !binding_.empty() &&
                               mediaRules_.paragraphMediaStyle == ParagraphMediaStyle::sections &&
                               rules_.threads;
    if (article_ || textCardOnly_ || sectionThread || !threadParts_.empty() || !rules_.maxLength ||
        TextCounter::fits(text_, rules_)) {
      return;
    }
    const size_t count = TextCounter::count(text_, rules_);
    const OverflowStrategy overflow = options_.overflow;
    const bool threads = overflow == OverflowStrategy::threadOrError ||
                         overflow == OverflowStrategy::threadOrTruncate;
    if (threads && threadCapable_) {
      threadParts_ = TextSplitter::split(text_, rules_, options_.threadNumbering);
      text_ = threadParts_.front();
      noteThreaded(threadParts_.size());
    } else if (overflow == OverflowStrategy::threadOrTruncate ||
               overflow == OverflowStrategy::truncate) {
      text_ = TextSplitter::truncate(text_, rules_);
      notes_.push_back(ValidationIssue::warning(
          "text.truncated",
          fmt::format("Truncated from {} to {} characters for {}", count, *rules_.maxLength, name_),
          "text"));
    } else {
      std::string message =
          fmt::format("Text is {}/{} characters for {}", count, *rules_.maxLength, name_);
      if (overflow == OverflowStrategy::threadOrError) {
        message += "; shorten it or add a per-network version";
      }
      notes_.push_back(ValidationIssue::error("text.too_long", std::move(message), "text"));
    }
  }

  // Media go with their thread parts, or all start on the first post (the rest as a
  // series, or left out on a hand-off).
  void spreadMedia() {
    const bool perPart = threadCapable_ && mediaRules_.mediaPerPart && !textCardOnly_ && !article_;
    const bool byWrittenPart =
        perPart && threadParts_.size() > 1 && written_.size() > 1 && !post_.mediaParts.empty();
    std::map<size_t, std::vector<MediaAttachment>> mediaByKey;
    for (const MediaAttachment& m : media_) {
      mediaByKey[byWrittenPart ? keyOf(m) : 0].push_back(m);
    }
    const bool spread = !mediaByKey.empty() && mediaByKey.rbegin()->first > 0;
    std::map<size_t, std::vector<MediaPost>> posts;
    for (const auto& [key, list] : mediaByKey) {
      std::optional<int> partNumber;
      if (spread) partNumber = static_cast<int>(partStarts_[key]) + 1;
      posts[key] = VariantMediaGrouping::mediaGroups(list, descriptor_, notes_, partNumber);
    }

    if (perPart) {
      const bool single = threadParts_.empty();
      const std::vector<std::string> parts =
          single ? std::vector<std::string>{text_} : threadParts_;
      const std::vector<size_t> starts = single ? std::vector<size_t>{0} : partStarts_;
      ThreadPlacement placed = VariantMediaGrouping::placeInThread(
          parts, starts, posts, descriptor_, options_, notes_, source_);
      if (placed.parts.size() > 1) {
        text_ = placed.parts.front();
        threadParts_ = std::move(placed.parts);
      }
      const bool later = std::any_of(placed.partIndexes.begin(), placed.partIndexes.end(),
                                     [](std::int64_t index) { return index > 0; });
      if (placed.partIndexes.size() == placed.media.size() && later) {
        mediaPartIndexes_ = std::move(placed.partIndexes);
      }
      variantMedia_ = std::move(placed.media);
      return;
    }

    const auto first = posts.find(0);
    const std::vector<MediaPost> none;
    const std::vector<MediaPost>& keyZero = first == posts.end() ? none : first->second;
    if (article_) {
      // The article places its own media; the network gets every file the grouping kept.
      for (const MediaAttachment& m : media_) {
        const bool kept = std::any_of(keyZero.begin(), keyZero.end(), [&](const MediaPost& post) {
          return std::find(post.begin(), post.end(), m) != post.end();
        });
        if (kept) variantMedia_.push_back(m);
      }
      return;
    }
    if (!keyZero.empty()) variantMedia_ = keyZero.front();
    if (keyZero.size() <= 1) return;
    const std::string perPost = VariantMediaGrouping::perPost(mediaRules_);
    if (tier_ == PlatformTier::handoff) {
      size_t leftOut = 0;
      for (size_t i = 1; i < keyZero.size(); ++i) leftOut += keyZero[i].size();
      notes_.push_back(ValidationIssue::warning(
          "media.left_out",
          fmt::format("A hand-off to {} is one post ({}): {} more file(s) left out", name_, perPost,
                      leftOut),
          "media"));
      return;
    }
    notes_.push_back(ValidationIssue::info(
        "media.series",
        fmt::format("{} takes {} per post{}: it gets {} posts, one after the other", name_, perPost,
                    rules_.threads ? ", and media only on the first post of a thread" : "",
                    keyZero.size()),
        "media"));
    seriesPosts_.assign(keyZero.begin() + 1, keyZero.end());
  }

  // Own "mediaParts" entry, else its source medium's (renditions follow their original), else 0.
  size_t keyOf(const MediaAttachment& m) const {
    const auto lastKey = static_cast<std::int64_t>(partStarts_.size()) - 1;
    return static_cast<size_t>(std::clamp<std::int64_t>(writtenIndexOf(m), 0, lastKey));
  }

  // The written part a medium was placed with.
  std::int64_t writtenIndexOf(const MediaAttachment& m) const {
    std::int64_t source = 0;
    if (const auto own = post_.mediaParts.find(m.id); own != post_.mediaParts.end()) {
      source = own->second;
    } else if (m.derivedFrom) {
      if (const auto from = post_.mediaParts.find(*m.derivedFrom); from != post_.mediaParts.end()) {
        source = from->second;
      }
    }
    return source >= 0 && source < static_cast<std::int64_t>(partMap_.size())
               ? static_cast<std::int64_t>(partMap_[static_cast<size_t>(source)])
               : static_cast<std::int64_t>(written_.size()) - 1;
  }

  // A thread joined into one long post (a blog's) keeps each file after the words of the part
  // it was placed with, as paragraph bindings the adapter lays out in the body.
  void placeMediaInJoinedParts() {
    if (article_ || textCardOnly_ || overrides_.text || !threadParts_.empty() ||
        !binding_.empty() || written_.size() < 2 || post_.mediaParts.empty() ||
        !descriptor_.articleFormat ||
        mediaRules_.paragraphMediaStyle != ParagraphMediaStyle::none) {
      return;
    }
    // The index of the last paragraph of each written part in the joined text.
    std::vector<std::int64_t> lastParagraph;
    std::int64_t count = 0;
    for (const std::string& part : written_) {
      count += static_cast<std::int64_t>(paragraph_media::split(part).size());
      lastParagraph.push_back(count - 1);
    }
    for (const MediaAttachment& m : variantMedia_) {
      const auto last = static_cast<std::int64_t>(lastParagraph.size()) - 1;
      const std::int64_t paragraph =
          lastParagraph[static_cast<size_t>(std::clamp<std::int64_t>(writtenIndexOf(m), 0, last))];
      if (paragraph >= 0) binding_[paragraph].push_back(m.id);
    }
  }

  // Paragraph media: numbers after each paragraph, or sections the adapter cuts.
  void markParagraphs() {
    if (binding_.empty()) return;
    if (!threadParts_.empty()) {
      binding_.clear();
      return;
    }
    binding_ = paragraph_media::present(binding_, variantMedia_);
    if (binding_.empty()) return;
    const ParagraphMediaStyle style = mediaRules_.paragraphMediaStyle;
    if (style == ParagraphMediaStyle::markers && variantMedia_.size() > 1) {
      std::string marked = paragraph_media::withMarkers(text_, binding_, variantMedia_);
      if (TextCounter::fits(marked, rules_) || !TextCounter::fits(text_, rules_)) {
        text_ = std::move(marked);
        notes_.push_back(ValidationIssue::info(
            "media.paragraphs",
            name_ + " gets the photos and videos in the order of their paragraphs, "
                    "each paragraph ending with their numbers",
            "media"));
      } else {
        notes_.push_back(ValidationIssue::info(
            "media.paragraph_numbers",
            name_ + " gets the photos and videos in the order of their paragraphs; "
                    "the numbers after each paragraph would make the text too long, "
                    "so they are left out",
            "media"));
      }
    } else if (style == ParagraphMediaStyle::sections) {
      notes_.push_back(ValidationIssue::info(
          "media.paragraphs",
          name_ + " gets each linked paragraph followed by its photos and videos", "media"));
    }
  }

  // A network that requires a title gets the first line of the words when none is set.
  void chooseTitle() {
    title_ = overrides_.title ? overrides_.title : post_.title;
    if (!rules_.title || !rules_.titleRequired || (title_ && !isBlank(*title_))) return;
    std::string source;
    if (article_ && stripsEmphasis_) {
      source = toPlainText(*article_);
    } else if (article_) {
      // Only the first line is needed: the blocks are read until one holds words, not all of a
      // long article.
      for (const ArticleBlock& block : article_->blocks) {
        source = toPlainText(ArticleDocument{.blocks = {block}});
        if (!isBlank(source)) break;
      }
    } else if (overrides_.text) {
      source = *overrides_.text;
    } else {
      std::vector<std::string> sources{post_.text};
      sources.insert(sources.end(), post_.additionalParts.begin(), post_.additionalParts.end());
      const auto found = std::find_if(sources.begin(), sources.end(),
                                      [](const std::string& s) { return !isBlank(s); });
      if (found != sources.end()) source = *found;
    }
    source = withoutEmphasis(source);
    std::string_view rest = source;
    while (true) {
      const size_t end = rest.find('\n');
      std::string line = trimSpace(rest.substr(0, end));
      if (!line.empty()) {
        // A line too long to stand as a title is a paragraph: its opening sentence is taken,
        // cut at a word to the network's limit (or a headline's length where it has none).
        const std::ptrdiff_t limit =
            rules_.maxTitleLength ? std::max(0, *rules_.maxTitleLength) : kDerivedTitleLength;
        std::string title = line;
        if (static_cast<std::ptrdiff_t>(utf16Length(line)) > limit) {
          title = cutTitleAtWord(firstSentence(line), limit);
        }
        if (title == line) dropTitleLine(title);
        title_ = std::move(title);
        notes_.push_back(ValidationIssue::info(
            "title.derived", "Title taken from the first line for " + name_, "title"));
        return;
      }
      if (end == std::string_view::npos) return;
      rest.remove_prefix(end + 1);
    }
  }

  // A line that became the title whole and stands alone above the rest of the words (a
  // document's own title) is not repeated at the top of the body. The body keeps it when
  // nothing else would be left (a blog post of one line is still a post with words), and
  // when the line holds a link, which a title cannot carry.
  void dropTitleLine(const std::string& title) {
    if (article_ || !threadParts_.empty() || textCardOnly_) return;
    const size_t end = text_.find("\n\n");
    if (end == std::string::npos) return;
    if (trimSpace(std::string_view(text_).substr(0, end)) != title) return;
    if (!UrlDetector::find(title).empty()) return;
    std::string rest = trimSpaceStart(std::string_view(text_).substr(end + 2));
    if (isBlank(rest)) return;
    text_ = std::move(rest);
    // The paragraphs that follow move up by one; files bound to the title go with the first.
    ParagraphMedia moved;
    for (const auto& [paragraph, ids] : binding_) {
      auto& into = moved[std::max<std::int64_t>(0, paragraph - 1)];
      into.insert(into.end(), ids.begin(), ids.end());
    }
    binding_ = paragraph_media::normalized(moved);
  }

  PostVariant assemble(bool delegateSchedule) {
    PostVariant variant;
    variant.postId = post_.id;
    variant.attemptSeries = target_.attemptSeries;
    variant.artwork = post_.artwork;
    variant.link = link_;
    variant.tags = tags_;
    variant.title = rules_.title || article_ ? title_ : std::nullopt;

    if (post_.poll && !descriptor_.pollRules) {
      notes_.push_back(ValidationIssue::info(
          "poll.unsupported", name_ + " has no polls; it gets the post without the poll", "poll"));
    } else {
      variant.poll = post_.poll;
    }

    // The account's own option values, the target's on top.
    Json extra = postDefaults_;
    for (const auto& [key, value] : overrideExtra_.items()) extra[key] = value;
    variant.extra = extra;

    if (rules_.contentWarnings) {
      variant.contentWarning =
          overrides_.contentWarning ? overrides_.contentWarning : post_.contentWarning;
    }
    variant.sensitive = overrides_.sensitive.value_or(post_.sensitive);
    variant.visibility = overrides_.visibility.value_or(post_.visibility);
    variant.language = post_.language;

    // Series posts after the first are ordinary feed posts, whatever the first one's placement.
    const size_t total = seriesPosts_.size() + 1;
    Json seriesExtra = extra;
    seriesExtra.erase("placement");
    seriesExtra.erase("storyMode");
    for (size_t i = 0; i < seriesPosts_.size(); ++i) {
      PostVariant next;
      next.text = options_.threadNumbering ? fmt::format("({}/{})", i + 2, total) : "";
      next.title = options_.threadNumbering && variant.title
                       ? std::optional(numberedTitle(*variant.title, i + 1, total, rules_))
                       : variant.title;
      next.media = seriesPosts_[i];
      next.contentWarning = variant.contentWarning;
      next.sensitive = variant.sensitive;
      next.visibility = variant.visibility;
      next.language = variant.language;
      next.tags = variant.tags;
      next.postId = variant.postId;
      next.attemptSeries = variant.attemptSeries;
      next.artwork = variant.artwork;
      next.extra = seriesExtra;
      variant.series.push_back(std::move(next));
    }
    if (!variant.series.empty() && options_.threadNumbering) {
      if (threadParts_.empty()) {
        std::string numbered = trimSpace(text_ + fmt::format(" (1/{})", total));
        if (TextCounter::fits(numbered, rules_)) text_ = std::move(numbered);
      }
      if (variant.title) variant.title = numberedTitle(*variant.title, 0, total, rules_);
    }

    // Posts in a row against the network's rate limits; per-account limits are not consulted.
    const size_t postCount = std::max<size_t>(1, threadParts_.size()) + variant.series.size();
    if (postCount > 1) {
      for (const QuotaRule& rule : descriptor_.quotas) {
        if (rule.tier && *rule.tier != tier_) continue;
        if (rule.limit < static_cast<std::int64_t>(postCount)) {
          notes_.push_back(ValidationIssue::warning(
              "quota.too_many_posts",
              fmt::format("{} takes {} {}: these {} posts are more than that", name_, rule.limit,
                          rule.note, postCount),
              "media"));
          break;
        }
      }
    }

    // The link as the article's last paragraph, and what the article loses.
    if (article_) {
      const std::string trimmedLink = link_ ? trimSpace(*link_) : std::string();
      if (!trimmedLink.empty() && !descriptor_.linkField && rules_.linkInText &&
          articleComposerText_.find(trimmedLink) == std::string::npos) {
        ArticleParagraph paragraph{
            .id = article_->newBlockId("link"),
            .spans = {ArticleSpan{.text = trimmedLink, .link = trimmedLink}}};
        article_->blocks.emplace_back(std::move(paragraph));
      }
      const ArticleFormat format =
          tier_ == PlatformTier::handoff ? ArticleFormat::handoffHtml : *descriptor_.articleFormat;
      const ArticleRenderReport report = ArticleRenderer::report(
          *article_, format, ArticleRenderer::excerptOption(extra, format), variantMedia_, name_);
      for (ValidationIssue& issue : report.toValidationIssues()) notes_.push_back(std::move(issue));
    }

    // The network holds the post only when asked to and when it is a single post.
    if (descriptor_.supportsScheduling && delegateSchedule && variant.series.empty()) {
      variant.scheduledAt = post_.dueAtFor(target_);
    }

    variant.text = std::move(text_);
    variant.threadParts = std::move(threadParts_);
    variant.media = std::move(variantMedia_);
    variant.notes = std::move(notes_);
    variant.storyMedia = std::move(storyMedia_);
    variant.mediaPartIndexes = std::move(mediaPartIndexes_);
    variant.paragraphMedia = std::move(binding_);
    if (!article_ && !textCardOnly_) {
      // Named by the words as this network gets them, so that they still find their blocks.
      for (const TextBlockStyle& style : post_.blockStyles) {
        TextBlockStyle adapted = style;
        adapted.text = text_block_styles::blockKey(prepared(style.text));
        if (!adapted.text.empty()) variant.blockStyles.push_back(std::move(adapted));
      }
    }
    variant.article = std::move(article_);
    return variant;
  }

  const ResolverOptions& options_;
  const Post& post_;
  const PostTarget& target_;
  const PostOverrides& overrides_;
  const PlatformDescriptor& descriptor_;
  const TextRules& rules_;
  const MediaRules& mediaRules_;
  const std::string& name_;
  const PlatformTier tier_;
  const bool threadCapable_;
  const Json postDefaults_;
  const Json overrideExtra_;

  std::vector<ValidationIssue> notes_;
  std::optional<ArticleDocument> article_;
  std::string articleComposerText_;  // of the article used, before the link paragraph
  std::vector<MediaAttachment> media_;
  std::vector<MediaAttachment> storyMedia_;
  bool textCardOnly_ = false;
  ParagraphMedia binding_;
  bool stripsEmphasis_ = false;
  std::vector<std::string> written_;
  std::vector<size_t> partMap_;
  std::string baseText_;
  std::optional<std::string> link_;
  std::vector<std::string> tags_;
  std::vector<std::string> appended_;
  std::string text_;
  std::vector<std::string> threadParts_;
  std::vector<size_t> partStarts_{0};
  std::optional<std::vector<std::string>> source_;
  std::vector<MediaAttachment> variantMedia_;
  std::vector<std::int64_t> mediaPartIndexes_;
  std::vector<MediaPost> seriesPosts_;
  std::optional<std::string> title_;
};

}  // namespace

PostVariant VariantResolver::resolve(const Post& post, const PostTarget& target,
                                     const PlatformDescriptor& descriptor,
                                     const ConnectedAccount& account, bool delegateSchedule) const {
  return Resolution(options, post, target, descriptor, account).run(delegateSchedule);
}

}  // namespace tolvara
