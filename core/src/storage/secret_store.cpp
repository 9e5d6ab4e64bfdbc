#include "storage/secret_store.h"

namespace tolvara {

SecretStore::~SecretStore() = default;

}  // namespace tolvara
