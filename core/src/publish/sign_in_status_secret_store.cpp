#include "publish/sign_in_status_secret_store.h"

#include "storage/error_type_name.h"

namespace tolvara {

SignInStatusSecretStore::SignInStatusSecretStore(std::shared_ptr<SecretStore> inner,
                                                 SignInStatusTracker& tracker, Logger logger)
    : inner_(std::move(inner)), tracker_(tracker), logger_(std::move(logger)) {}

std::optional<SecretMap> SignInStatusSecretStore::read(const std::string& id) {
  return inner_->read(id);
}

void SignInStatusSecretStore::write(const std::string& id, const SecretMap& values) {
  inner_->write(id, values);
  try {
    (void)tracker_.secretsWritten(id, values);
  } catch (const std::exception& error) {
    logger_.warn("Could not note the sign-in date of " + id + " (" + errorTypeName(error) + ")");
  }
}

void SignInStatusSecretStore::delete_(const std::string& id) {
  inner_->delete_(id);
  try {
    tracker_.secretsDeleted(id);
  } catch (const std::exception& error) {
    logger_.warn("Could not remove the sign-in date of " + id + " (" + errorTypeName(error) + ")");
  }
}

}  // namespace tolvara
