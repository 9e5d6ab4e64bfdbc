// The base of every network TOLVARA only hands off to: no sign-in and no API, just a named
// placeholder account and a hand-off plan the user carries out. Subclasses give the descriptor,
// the form's introduction and the plan; everything else is shared here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/platform_adapter.h"

namespace tolvara {

class HandoffOnlyAdapter : public PlatformAdapter {
 public:
  // The one hand-off form: an optional label.
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  // A label-only account with an id of the form "<id>:handoff:<uuid>"; no secrets.
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;

  // "<display name> (hand-off)"
  [[nodiscard]] std::string defaultDisplayName() const;
  [[nodiscard]] std::string labelHelp() const;

 protected:
  // Logs the call and answers an unsupported failure: these networks are never posted to.
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] ConnectField labelField() const;
  [[nodiscard]] ConnectSpec baseSpec() const;
};

// The shared start of a hand-off network's descriptor: one tier, hand-off; UTF-16 counting; the
// documentation path from the id.
[[nodiscard]] PlatformDescriptor handoffOnlyDescriptor(const std::string& id,
                                                       const std::string& displayName,
                                                       const std::string& homepage);

// The text a hand-off carries: the thread parts joined by a blank line, else the text; trimmed.
[[nodiscard]] std::string handoffDescription(const PostVariant& variant);

// The typed value under `key`; absent counts as empty.
[[nodiscard]] std::string formValue(const FormValues& values, const std::string& key);

}  // namespace tolvara
