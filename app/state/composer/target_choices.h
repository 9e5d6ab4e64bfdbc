// The quick choices of the target picker (All, Automatic only, None) as selections. While the
// user searches the account list, a choice changes only the accounts the search shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvara {

// The accounts a search shows, and the art sites among the listed accounts (choosing one of
// those turns artwork mode on, so quick choices leave them alone).
struct TargetSearchScope {
  std::vector<std::string> shown;
  std::vector<std::string> artSites;
};

// The selection after picking `picked`: exactly `picked` without a search; with one, the
// accounts chosen outside the search stay chosen (art sites excepted) and `picked` follows.
[[nodiscard]] std::vector<std::string> quickChoiceSelection(
    const std::vector<std::string>& selected, const std::vector<std::string>& picked,
    const std::optional<TargetSearchScope>& search);

}  // namespace tolvara
