#include "text/text_splitter.h"

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "characters/grapheme_clusters.h"
#include "text/count_joins.h"
#include "text/icu_pattern.h"
#include "text/text_counter.h"
#include "text/unicode_normalization.h"
#include "text/url_detector.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::string label(size_t index, size_t total) {
  return " (" + std::to_string(index) + "/" + std::to_string(total) + ")";
}

// Whether the words already say which part of how many they are ("… 2/3", "(2/3) …"), as a
// word of their own at the start or the end: a second label would only repeat it.
bool carriesNumber(std::string_view text, size_t index, size_t total) {
  const std::string mark = std::to_string(index) + "/" + std::to_string(total);
  const std::string words = trimSpace(text);
  const auto isMark = [&](std::string_view word) {
    return word == mark || word == "(" + mark + ")" || word == "[" + mark + "]";
  };
  constexpr std::string_view kBreaks = " \t\n\r";
  const size_t firstEnd = words.find_first_of(kBreaks);
  const size_t lastStart = words.find_last_of(kBreaks);
  return isMark(std::string_view(words).substr(0, firstEnd)) ||
         isMark(std::string_view(words).substr(lastStart == std::string::npos ? 0 : lastStart + 1));
}

// Whether the user numbered every part as it stands, so that none needs a label.
bool numberedByTheUser(const std::vector<std::string>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!carriesNumber(parts[i], i + 1, parts.size())) return false;
  }
  return parts.size() > 1;
}

bool fitsWithin(std::string_view text, const TextRules& rules, long limit) {
  // These counts never exceed the number of UTF-8 bytes.
  const bool boundedByBytes = rules.counting != CountingRule::weightedX &&
                              rules.counting != CountingRule::codePointsWithUrlWeight;
  if (boundedByBytes && limit >= 0 && text.size() <= static_cast<size_t>(limit)) return true;
  return static_cast<long>(TextCounter::count(text, rules)) <= limit;
}

// A paragraph and where the one after it starts (past the whole run of line breaks between
// them), or the text's end.
struct Paragraph {
  std::string text;
  size_t next = 0;
};

std::vector<Paragraph> paragraphsOf(std::string_view text) {
  std::vector<Paragraph> out;
  size_t start = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      size_t run = pos;
      while (run < text.size() && text[run] == '\n') ++run;
      if (run - pos >= 2) {
        out.push_back({std::string(text.substr(start, pos - start)), run});
        start = run;
      }
      pos = run;
    } else {
      ++pos;
    }
  }
  out.push_back({std::string(text.substr(start)), text.size()});
  return out;
}

// A sentence ends in a run of ".", "!", "?" or "…" and any closing quotes or parentheses.
// Marks that open a paragraph belong to the sentence after them, so no text is lost.
// Marks after the closing characters ("Stop!".) stay with their sentence: a sentence that
// ended at the closers would leave them matched by nothing, and lost.
// A mark followed directly by another character ("example.com", "3.5", "?q=1") ends nothing:
// cutting there would put a space inside a link or a number.
const IcuPattern& sentencePattern() {
  static const IcuPattern pattern(
      "[.!?\\u2026]*(?:[^.!?\\u2026]|[.!?\\u2026]+(?=[^\\s.!?\\u2026\"\\u201D\\u2019)]))+"
      "(?:(?:[.!?\\u2026]+[\"\\u201D\\u2019)]*)+|$)");
  return pattern;
}

std::vector<std::string> sentencesOf(const std::string& paragraph) {
  const std::u16string text = toUtf16(paragraph);
  std::vector<std::string> out;
  sentencePattern().forEachMatch(text, [&](size_t start, size_t end) {
    std::string sentence = trimSpace(toUtf8(std::u16string_view(text).substr(start, end - start)));
    if (!sentence.empty()) out.push_back(std::move(sentence));
  });
  if (out.empty()) out.push_back(paragraph);
  return out;
}

std::vector<std::string> wordsOf(std::string_view sentence) {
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

// Whether the clusters are composed and none composes with the one before it, so that the
// weighted count of any run of them is the sum of theirs.
bool composesApart(const std::vector<std::string>& clusters) {
  for (const std::string& cluster : clusters) {
    const std::u16string units = toUtf16(cluster);
    if (units.empty()) continue;
    size_t pos = 0;
    if (!nfcBoundaryBefore(decodeUtf16At(units, pos)) || !isNfc(units)) return false;
  }
  return true;
}

// Counts of candidate parts are built from the counts of their pieces wherever the joins allow
// (see countsApart), so the greedy fill costs a pass over the text and not one per
// candidate. Every decision is the one a full count of the candidate would give.
class LimitSplitter {
 public:
  // The splitter's whole state after a paragraph: the parts closed so far (a prefix of the
  // result) and the part being filled. Every later decision depends on it and on the text after.
  struct Checkpoint {
    size_t next = 0;  // where the paragraph after it starts
    size_t closed = 0;
    std::string current;
    std::optional<long> currentCount;
  };
  // A finished split, kept so that a later split of an edited text can resume after the last
  // paragraph the edit left alone.
  struct Run {
    std::string text;
    std::vector<std::string> parts;
    std::vector<Checkpoint> checkpoints;
  };

  LimitSplitter(const TextRules& rules, long limit)
      : rules_(rules),
        limit_(limit),
        // These counts never exceed the number of UTF-8 bytes.
        boundedByBytes_(rules.counting != CountingRule::weightedX &&
                        rules.counting != CountingRule::codePointsWithUrlWeight) {}

  // Splits `text`, starting from `resume` (a checkpoint of `earlier`, whose text holds the same
  // bytes as `text` up to past the checkpoint) when given; the run records its own checkpoints.
  Run run(std::string_view text, const Run* earlier = nullptr, size_t resume = 0) {
    Run out;
    size_t from = 0;
    if (earlier) {
      const Checkpoint& at = earlier->checkpoints[resume];
      result_.assign(earlier->parts.begin(),
                     earlier->parts.begin() + static_cast<std::ptrdiff_t>(at.closed));
      current_ = at.current;
      currentCount_ = at.currentCount;
      out.checkpoints.assign(
          earlier->checkpoints.begin(),
          earlier->checkpoints.begin() + static_cast<std::ptrdiff_t>(resume) + 1);
      from = at.next;
    }
    for (Paragraph& paragraph : paragraphsOf(text.substr(from))) {
      addParagraph(paragraph.text);
      const size_t next = from + paragraph.next;
      // Checkpoints a little apart, so that a text of many short paragraphs keeps few copies.
      const size_t last = out.checkpoints.empty() ? 0 : out.checkpoints.back().next;
      if (next < text.size() && next - last >= kCheckpointSpacing) {
        out.checkpoints.push_back({next, result_.size(), current_, currentCount_});
      }
    }
    flush();
    out.text = std::string(text);
    out.parts = std::move(result_);
    return out;
  }

 private:
  static constexpr size_t kCheckpointSpacing = 256;

  // A piece's count, taken only when a decision needs it.
  class Measure {
   public:
    Measure(const LimitSplitter& owner, std::string_view text) : owner_(owner), text_(text) {}
    long get() {
      if (!count_) count_ = owner_.countOf(text_);
      return *count_;
    }
    [[nodiscard]] const std::optional<long>& known() const { return count_; }
    [[nodiscard]] bool fits() {
      if (owner_.byteBoundFits(text_.size())) return true;
      return get() <= owner_.limit_;
    }

   private:
    const LimitSplitter& owner_;
    std::string_view text_;
    std::optional<long> count_;
  };

  long countOf(std::string_view text) const {
    return static_cast<long>(TextCounter::count(text, rules_));
  }
  bool byteBoundFits(size_t bytes) const {
    return boundedByBytes_ && limit_ >= 0 && bytes <= static_cast<size_t>(limit_);
  }
  long currentCount() {
    if (!currentCount_) currentCount_ = countOf(current_);
    return *currentCount_;
  }

  void flush() {
    std::string part = trimSpace(current_);
    if (!part.empty()) result_.push_back(std::move(part));
    current_.clear();
    currentCount_ = 0;
  }

  // Tries the piece on the current part, then alone; false when it does not fit alone.
  bool place(std::string_view separator, const std::string& piece) {
    Measure measure(*this, piece);
    if (!current_.empty()) {
      const size_t bytes = current_.size() + separator.size() + piece.size();
      std::optional<long> joined;
      bool fits = byteBoundFits(bytes);
      if (!fits) {
        if (countsApart(current_, separator) && countsApart(separator, piece)) {
          joined = currentCount() + countOf(separator) + measure.get();
        } else {
          std::string candidate = current_;
          candidate += separator;
          candidate += piece;
          joined = countOf(candidate);
        }
        fits = *joined <= limit_;
      }
      if (fits) {
        current_ += separator;
        current_ += piece;
        currentCount_ = joined;
        return true;
      }
      flush();
    }
    if (!measure.fits()) return false;
    current_ = piece;
    currentCount_ = measure.known();
    return true;
  }

  void addParagraph(const std::string& paragraph) {
    if (place("\n\n", paragraph)) return;
    for (const std::string& sentence : sentencesOf(paragraph)) addSentence(sentence);
  }

  void addSentence(const std::string& sentence) {
    if (place(" ", sentence)) return;
    for (const std::string& word : wordsOf(sentence)) addWord(word);
  }

  // Per-cluster counts of a word when their running sums are the counts of its prefixes: a
  // word without "." holds no link or mention, and under the weighted count its clusters must
  // already be composed and start no composition.
  std::optional<std::vector<long>> clusterCounts(const std::vector<std::string>& clusters,
                                                 std::string_view word) const {
    const bool linkFree = word.find('.') == std::string_view::npos;
    if (rules_.counting == CountingRule::codePointsWithUrlWeight && !linkFree) return std::nullopt;
    if (rules_.counting == CountingRule::weightedX && (!linkFree || !composesApart(clusters))) {
      return std::nullopt;
    }
    std::vector<long> counts;
    counts.reserve(clusters.size());
    for (const std::string& cluster : clusters) counts.push_back(countOf(cluster));
    return counts;
  }

  void addWord(const std::string& word) {
    if (place(" ", word)) return;
    // A word longer than a part: cut between grapheme clusters. `place` left the part empty.
    const std::vector<std::string> clusters = graphemeClusters(std::string_view(word));
    const std::optional<std::vector<long>> counts = clusterCounts(clusters, word);
    long running = 0;
    for (size_t i = 0; i < clusters.size(); ++i) {
      const std::string& cluster = clusters[i];
      if (!current_.empty()) {
        const bool fits = counts ? running + (*counts)[i] <= limit_
                                 : fitsWithin(current_ + cluster, rules_, limit_);
        if (!fits) {
          result_.push_back(std::move(current_));
          current_.clear();
          running = 0;
        }
      }
      current_ += cluster;
      if (counts) running += (*counts)[i];
    }
    currentCount_ = counts ? std::optional<long>(running) : std::nullopt;
  }

  const TextRules& rules_;
  long limit_;
  bool boundedByBytes_;
  std::vector<std::string> result_;
  std::string current_;
  std::optional<long> currentCount_ = 0;  // of current_, when known
};

// The composer splits the same long post again after every pause in typing, for every network
// that threads it, and an edit leaves most paragraphs as they were: the latest splits are kept,
// shared by every thread, keyed by what of the rules counting reads and by the limit.
class RecentSplits {
 public:
  struct Key {
    CountingRule counting;
    int urlWeight;
    bool fullMentions;
    long limit;
    bool operator==(const Key&) const = default;
  };

  // The kept split of a text sharing the longest run of paragraphs with `text`, and its last
  // checkpoint that `text` shares; none when no paragraph is shared.
  std::optional<std::pair<std::shared_ptr<const LimitSplitter::Run>, size_t>> find(
      const Key& key, std::string_view text) const {
    std::vector<std::shared_ptr<const LimitSplitter::Run>> candidates;
    {
      const std::lock_guard lock(mutex_);
      for (const auto& [entryKey, run] : entries_) {
        if (entryKey == key) candidates.push_back(run);
      }
    }
    std::optional<std::pair<std::shared_ptr<const LimitSplitter::Run>, size_t>> best;
    size_t bestNext = 0;
    for (auto& candidate : candidates) {
      const LimitSplitter::Run& run = *candidate;
      const size_t shared = sharedPrefix(run.text, text);
      // The byte at a checkpoint must be shared too: it ends the line breaks before it.
      const auto after =
          std::partition_point(run.checkpoints.begin(), run.checkpoints.end(),
                               [&](const LimitSplitter::Checkpoint& c) { return c.next < shared; });
      if (after == run.checkpoints.begin() || std::prev(after)->next <= bestNext) continue;
      bestNext = std::prev(after)->next;
      best.emplace(std::move(candidate),
                   static_cast<size_t>(std::prev(after) - run.checkpoints.begin()));
    }
    return best;
  }

  void clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
  }

  void add(const Key& key, std::shared_ptr<const LimitSplitter::Run> run) {
    const std::lock_guard lock(mutex_);
    entries_.emplace_front(key, std::move(run));
    size_t sameKey = 0;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
      if (entry->first == key && ++sameKey > kPerKey) {
        entry = entries_.erase(entry);
      } else {
        ++entry;
      }
    }
    if (entries_.size() > kKept) entries_.pop_back();
  }

 private:
  // The latest few texts of a network (the post's, a version of its own), for a few networks.
  static constexpr size_t kPerKey = 3;
  static constexpr size_t kKept = 32;

  static size_t sharedPrefix(std::string_view a, std::string_view b) {
    const size_t length = std::min(a.size(), b.size());
    constexpr size_t kBlock = 64;
    size_t at = 0;
    while (at + kBlock <= length && a.compare(at, kBlock, b.substr(at, kBlock)) == 0) at += kBlock;
    while (at < length && a[at] == b[at]) ++at;
    return at;
  }

  mutable std::mutex mutex_;
  std::list<std::pair<Key, std::shared_ptr<const LimitSplitter::Run>>> entries_;
};

RecentSplits& recentSplits() {
  static RecentSplits* splits = new RecentSplits;
  return *splits;
}

// Texts shorter than this are split from the start: there is little to reuse.
constexpr size_t kResumableLength = 512;

// Splits to `limit` in the rules' unit, without labels (the step behind every split).
std::vector<std::string> splitToLimit(std::string_view text, const TextRules& rules, long limit) {
  if (text.size() < kResumableLength) return LimitSplitter(rules, limit).run(text).parts;
  const RecentSplits::Key key{rules.counting,
                              rules.urlWeight.value_or(TextCounter::kDefaultUrlWeight),
                              rules.countFullMentions, limit};
  const auto earlier = recentSplits().find(key, text);
  if (earlier && earlier->first->text == text) return earlier->first->parts;
  auto run = std::make_shared<LimitSplitter::Run>(
      earlier ? LimitSplitter(rules, limit).run(text, earlier->first.get(), earlier->second)
              : LimitSplitter(rules, limit).run(text));
  std::vector<std::string> parts = run->parts;
  if (!run->checkpoints.empty()) recentSplits().add(key, std::move(run));
  return parts;
}

// Lays pieces out, each starting a new part, each split to `limit` when it does not fit.
SplitParts layOut(const std::vector<std::string>& pieces, const TextRules& rules, long limit,
                  bool limited) {
  SplitParts out;
  for (const std::string& piece : pieces) {
    out.starts.push_back(out.parts.size());
    if (!limited || fitsWithin(piece, rules, limit)) {
      out.parts.push_back(piece);
      continue;
    }
    for (std::string& part : splitToLimit(piece, rules, limit)) {
      out.parts.push_back(std::move(part));
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> TextSplitter::split(std::string_view text, const TextRules& rules,
                                             bool numbered) {
  if (!rules.maxLength || TextCounter::fits(text, rules)) return {std::string(text)};
  const long max = *rules.maxLength;
  if (!numbered) return splitToLimit(text, rules, max);
  std::vector<std::string> parts = splitToLimit(text, rules, max - 8);
  const size_t widest = suffixLength(parts.size());
  if (widest >= 8) parts = splitToLimit(text, rules, max - static_cast<long>(widest));
  for (size_t i = 0; i < parts.size(); ++i) parts[i] += label(i + 1, parts.size());
  return parts;
}

SplitParts TextSplitter::splitPartsWithStarts(const std::vector<std::string>& pieces,
                                              const TextRules& rules, bool numbered, int room) {
  const bool limited = rules.maxLength.has_value();
  const long max = rules.maxLength.value_or(0);
  if (!numbered && room > 0 && limited) return layOut(pieces, rules, max - room, true);
  if (pieces.size() == 1) return {split(pieces[0], rules, numbered), {0}};
  if (!numbered) return layOut(pieces, rules, max, limited);
  if (numberedByTheUser(pieces)) {
    // Parts the user numbered need no room for a label; one split apart loses their count.
    SplitParts own = layOut(pieces, rules, max, limited);
    if (own.parts.size() == pieces.size()) return own;
  }
  size_t reserve = suffixLength(pieces.size());
  SplitParts laid = layOut(pieces, rules, max - static_cast<long>(reserve), limited);
  while (suffixLength(laid.parts.size()) > reserve) {
    reserve = suffixLength(laid.parts.size());
    laid = layOut(pieces, rules, max - static_cast<long>(reserve), limited);
  }
  laid.parts = number(laid.parts);
  return laid;
}

void TextSplitter::forgetRecentSplits() {
  recentSplits().clear();
}

std::vector<std::string> TextSplitter::number(const std::vector<std::string>& parts) {
  if (parts.size() < 2 || numberedByTheUser(parts)) return parts;
  std::vector<std::string> out;
  out.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) out.push_back(parts[i] + label(i + 1, parts.size()));
  return out;
}

std::string TextSplitter::withoutNumber(std::string_view text, size_t index, size_t total) {
  if (total > 1) {
    const std::string suffix = label(index + 1, total);
    if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
      return std::string(text.substr(0, text.size() - suffix.size()));
    }
  }
  return std::string(text);
}

size_t TextSplitter::suffixLength(size_t total) {
  return label(total, total).size();
}

std::string TextSplitter::truncate(std::string_view text, const TextRules& rules, int reserve) {
  if (!rules.maxLength) return std::string(text);
  const long limit = static_cast<long>(*rules.maxLength) - reserve;
  if (fitsWithin(text, rules, limit)) return std::string(text);

  const std::u16string text16 = toUtf16(text);
  const std::vector<size_t> bounds = graphemeBoundaries(text16);
  const size_t clusters = bounds.size() - 1;
  const auto prefix = [&](size_t k) {
    return toUtf8(std::u16string_view(text16).substr(0, bounds[k]));
  };
  size_t low = 0;
  size_t high = clusters;
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (fitsWithin(prefix(mid) + std::string(kEllipsis), rules, limit)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  size_t cut = bounds[low];
  // A link cut in half would still be linked, to a wrong address: cut before it instead.
  for (const UrlMatch& link : UrlDetector::find(std::u16string_view(text16))) {
    if (link.start < cut && cut < link.end) cut = link.start;
  }
  // Back up to a space only if more than 60 % of the part stays; else cut mid-word.
  for (size_t i = cut; i-- > 0;) {
    if (isTrimmedSpace(text16[i])) {
      if (static_cast<double>(i) > 0.6 * static_cast<double>(cut)) cut = i;
      break;
    }
  }
  std::string out = trimSpaceEnd(toUtf8(std::u16string_view(text16).substr(0, cut)));
  out += kEllipsis;
  return out;
}

}  // namespace tolvara
