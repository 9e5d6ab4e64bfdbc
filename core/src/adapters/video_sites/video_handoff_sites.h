// BitChute and Rumble: video sites without an upload interface TOLVARA can use. Both hand the
// upload to the user with the title, description and tags prepared.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/handoff_only/handoff_only_adapter.h"

namespace tolvara {

class BitChuteAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
};

class RumbleAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
};

}  // namespace tolvara
