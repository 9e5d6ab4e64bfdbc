// The six networks without a posting interface TOLVARA can use: Google Business Profile,
// Locals, Parler, Snapchat, Substack Notes and WhatsApp. Each prepares a hand-off plan; none
// ever signs in or posts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/handoff_only/handoff_only_adapter.h"

namespace tolvara {

class GoogleBusinessAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // A phone number with at least 9 digits outside a word, a path or an address.
  [[nodiscard]] static bool hasPhoneNumber(const std::string& text);
};

class LocalsAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // The community's name from a typed name or a pasted address; nothing for an empty text.
  // Throws ConnectException (field "community") for anything else.
  [[nodiscard]] static std::optional<std::string> parseCommunity(const std::string& raw);
  // The community's feed, when the account names one.
  [[nodiscard]] static std::optional<std::string> communityUrl(const ConnectedAccount& account);
};

class ParlerAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<SubscriptionPlans> subscriptionPlansFor(
      PlatformTier tier) const override;
  [[nodiscard]] ConnectedAccount withSubscriptionTier(
      const ConnectedAccount& account, const std::string& tierId,
      std::optional<Timestamp> at = std::nullopt,
      SubscriptionSource source = SubscriptionSource::chosen) const override;
  [[nodiscard]] std::optional<std::string> legacySubscriptionTierId(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
};

class SnapchatAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
};

class SubstackAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  // A post with an article gets the article plan.
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
};

class WhatsAppAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // The click-to-chat link that opens WhatsApp with the text filled in.
  [[nodiscard]] static std::string webIntentFor(const std::string& text);
};

}  // namespace tolvara
