#include "handoff/handoff_plan.h"

namespace tolvara {

HandoffPlan HandoffPlan::copyWith(const Changes& changes) const {
  HandoffPlan out = *this;
  if (changes.steps) out.steps = *changes.steps;
  return out;
}

std::string numberedSteps(const std::vector<std::string>& steps) {
  std::string numbered;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) numbered += "\n";
    numbered += std::to_string(i + 1) + ". " + steps[i];
  }
  return numbered;
}

}  // namespace tolvara
