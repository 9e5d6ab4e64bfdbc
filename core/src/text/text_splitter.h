// Splits a text that is too long for a network into parts that each fit (a thread, or several
// chat messages), writes and removes the " (i/n)" part labels, and cuts texts short with "…".
// Every measurement uses the network's own count (TextCounter).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/text_rules.h"

namespace tolvara {

struct SplitParts {
  std::vector<std::string> parts;
  // For every piece, the index in `parts` of the piece's first part.
  std::vector<size_t> starts;

  bool operator==(const SplitParts&) const = default;
};

struct TextSplitter {
  // The text alone (unlabelled) when the rules have no maximum or it fits; otherwise the parts,
  // labelled " (i/n)" when `numbered`.
  [[nodiscard]] static std::vector<std::string> split(std::string_view text, const TextRules& rules,
                                                      bool numbered);

  // Each piece starts a new part. `room` reserves space at each part's end for text the caller
  // appends later; ignored when numbered.
  [[nodiscard]] static SplitParts splitPartsWithStarts(const std::vector<std::string>& pieces,
                                                       const TextRules& rules, bool numbered,
                                                       int room = 0);

  // Each part with its label; fewer than two parts come back unchanged.
  [[nodiscard]] static std::vector<std::string> number(const std::vector<std::string>& parts);

  // `index` counts from 0; removes the exact label of part index + 1 of `total` at the end.
  [[nodiscard]] static std::string withoutNumber(std::string_view text, size_t index, size_t total);

  // Length of the widest label of a thread of `total` parts, " (n/n)".
  [[nodiscard]] static size_t suffixLength(size_t total);

  // Splits of long texts are kept for a while, so that splitting an edited text resumes after
  // the paragraphs the edit left alone; this forgets them (what a first split would do).
  static void forgetRecentSplits();

  // Unchanged if it fits; else the longest prefix + "…" within max - `reserve`. Cuts between
  // clusters and never inside a link (a cut link is broken), preferring a word boundary.
  [[nodiscard]] static std::string truncate(std::string_view text, const TextRules& rules,
                                            int reserve = 0);
};

}  // namespace tolvara
