#include "model/sign_in_server_read.h"

#include <algorithm>

namespace tolvara {

std::optional<Timestamp> SignInServerRead::earliestEnd() const {
  if (expiresAt && dataAccessExpiresAt) return std::min(*expiresAt, *dataAccessExpiresAt);
  return expiresAt ? expiresAt : dataAccessExpiresAt;
}

Json SignInServerRead::toJson() const {
  Json out = Json::object();
  json::putTime(out, "readAt", readAt);
  json::putIf(out, "expiresAt", expiresAt);
  json::putIf(out, "dataAccessExpiresAt", dataAccessExpiresAt);
  json::putIf(out, "accessExpiresAt", accessExpiresAt);
  if (!isValid) out["isValid"] = false;
  return out;
}

SignInServerRead SignInServerRead::fromJson(const Json& json) {
  json::requireObject(json, "a sign-in server read");
  SignInServerRead read;
  read.readAt = json::requireTimestamp(json, "readAt");
  read.expiresAt = json::timestampOrNone(json, "expiresAt");
  read.dataAccessExpiresAt = json::timestampOrNone(json, "dataAccessExpiresAt");
  read.accessExpiresAt = json::timestampOrNone(json, "accessExpiresAt");
  read.isValid = json::boolOr(json, "isValid", true);
  return read;
}

}  // namespace tolvara
