#include "state/composer/target_choices.h"

#include <algorithm>

namespace tolvara {

std::vector<std::string> quickChoiceSelection(const std::vector<std::string>& selected,
                                              const std::vector<std::string>& picked,
                                              const std::optional<TargetSearchScope>& search) {
  if (!search) return picked;
  const auto holds = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  std::vector<std::string> next;
  for (const auto& id : selected) {
    if (!holds(search->shown, id) && !holds(search->artSites, id)) next.push_back(id);
  }
  for (const auto& id : picked) {
    if (!holds(next, id)) next.push_back(id);
  }
  return next;
}

}  // namespace tolvara
