#include "adapters/handoff_only/handoff_only_adapter.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "model/post_variant.h"
#include "util/joined.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr std::size_t kMaxLabelLength = 80;

}  // namespace

std::string HandoffOnlyAdapter::defaultDisplayName() const {
  return descriptor().displayName + " (hand-off)";
}

std::string HandoffOnlyAdapter::labelHelp() const {
  return "Optional. A name for this account in TOLVARA, e.g. your username. TOLVARA never signs "
         "in to " +
         descriptor().displayName + "; you post from its own app or website.";
}

ConnectField HandoffOnlyAdapter::labelField() const {
  return ConnectField{.key = "label",
                      .label = "Label",
                      .kind = FieldKind::text,
                      .required = false,
                      .help = labelHelp(),
                      .placeholder = defaultDisplayName()};
}

ConnectSpec HandoffOnlyAdapter::baseSpec() const {
  return ConnectSpec{.tier = PlatformTier::handoff,
                     .fields = {labelField()},
                     .usesBrowser = false,
                     .intro = connectIntro().value_or("")};
}

std::vector<ConnectSpec> HandoffOnlyAdapter::connectSpecs() const {
  return {baseSpec()};
}

ConnectResult HandoffOnlyAdapter::connect(PlatformTier tier, const FormValues& values,
                                          AdapterContext& context) {
  (void)context;
  const PlatformDescriptor d = descriptor();
  if (tier != PlatformTier::handoff) {
    throw ConnectException(d.displayName + " only supports the \"" +
                           std::string(enumLabel(PlatformTier::handoff)) + "\" tier in TOLVARA");
  }
  const std::string label = trimSpace(formValue(values, "label"));
  if (utf16Length(label) > kMaxLabelLength) {
    throw ConnectException("Please keep the label under 80 characters", "label");
  }
  ConnectedAccount account;
  account.id = d.id + ":handoff:" + uuidV4();
  account.platformId = d.id;
  account.tier = PlatformTier::handoff;
  account.displayName = label.empty() ? defaultDisplayName() : label;
  account.createdAt = context.now();
  account.config = Json::object();
  if (!label.empty()) account.config["label"] = label;
  return ConnectResult{.account = std::move(account)};
}

PublishResult HandoffOnlyAdapter::publishPost(const PostVariant&, const ConnectedAccount&,
                                              const AccountSecrets&, AdapterContext& context) {
  const PlatformDescriptor d = descriptor();
  context.log().warn("publish() called for hand-off-only platform " + d.id +
                     "; returning unsupported");
  return PublishResult::failure(PublishError{
      .kind = PublishErrorKind::unsupported,
      .message = d.displayName +
                 " has no posting API that TOLVARA can use. Use the hand-off instead: TOLVARA "
                 "copies your text and opens " +
                 d.displayName + " so you can post it yourself.",
      .retryable = false});
}

PlatformDescriptor handoffOnlyDescriptor(const std::string& id, const std::string& displayName,
                                         const std::string& homepage) {
  PlatformDescriptor d;
  d.id = id;
  d.displayName = displayName;
  d.iconKey = id;
  d.homepage = homepage;
  d.tiers = {PlatformTier::handoff};
  d.defaultTier = PlatformTier::handoff;
  d.text.counting = CountingRule::utf16;
  d.docsPath = "docs/platforms/" + id + ".md";
  return d;
}

std::string handoffDescription(const PostVariant& variant) {
  return trimSpace(variant.threadParts.size() > 1 ? joined(variant.threadParts, "\n\n")
                                                  : variant.text);
}

std::string formValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

}  // namespace tolvara
