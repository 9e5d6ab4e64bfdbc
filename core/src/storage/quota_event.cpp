#include "storage/quota_event.h"

namespace tolvara {

Json QuotaEvent::toJson() const {
  Json json = Json::object();
  json["accountId"] = accountId;
  json["ruleId"] = ruleId;
  json::putTime(json, "at", at);
  json["count"] = count;
  return json;
}

QuotaEvent QuotaEvent::fromJson(const Json& json) {
  json::requireObject(json, "A quota event");
  QuotaEvent event;
  event.accountId = json::requireString(json, "accountId");
  event.ruleId = json::requireString(json, "ruleId");
  event.at = json::requireTimestamp(json, "at");
  event.count = json::intOr(json, "count", 1);
  return event;
}

}  // namespace tolvara
