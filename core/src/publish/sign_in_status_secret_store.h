// Wraps the secret store so every secrets change also refreshes the sign-in record. The
// secret write comes first; a failure noting the dates is logged, never propagated.
#pragma once

#include <memory>

#include "publish/sign_in_status_tracker.h"
#include "storage/secret_store.h"
#include "util/logger.h"

namespace tolvara {

class SignInStatusSecretStore : public SecretStore {
 public:
  SignInStatusSecretStore(std::shared_ptr<SecretStore> inner, SignInStatusTracker& tracker,
                          Logger logger);

  [[nodiscard]] std::optional<SecretMap> read(const std::string& id) override;
  void write(const std::string& id, const SecretMap& values) override;
  void delete_(const std::string& id) override;

  // The keychain store beneath, for readers that must not go through the status bookkeeping.
  [[nodiscard]] const std::shared_ptr<SecretStore>& inner() const { return inner_; }

 private:
  std::shared_ptr<SecretStore> inner_;
  SignInStatusTracker& tracker_;
  Logger logger_;
};

}  // namespace tolvara
