#include "handoff/handoff_plan.h"

namespace tolvara {

HandoffPlan HandoffPlan::copyWith(const Changes& changes) const {
  HandoffPlan out = *this;
  if (changes.steps) out.steps = *changes.steps;
  return out;
}

}  // namespace tolvara
