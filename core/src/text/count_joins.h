// Where two texts can be counted apart: what lets long texts be counted piece by piece.
#pragma once

#include <string_view>

namespace tolvara {

// Whether counting `left` and `right` apart and adding the counts gives the count of the two
// joined, under every counting rule. True where one side of the join is a plain space or line
// break and the other side starts no cluster or composition across it: links, mentions and words
// never reach over a space, so only a mark that clings to the space, a cluster that clings
// forward, or a composition could count the join differently.
[[nodiscard]] bool countsApart(std::string_view left, std::string_view right);

}  // namespace tolvara
