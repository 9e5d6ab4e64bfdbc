#include "storage/json_quota_repository.h"

#include <algorithm>

namespace tolvara {
namespace {

std::vector<QuotaEvent> eventsFrom(const std::optional<Json>& value) {
  std::vector<QuotaEvent> events;
  if (!value || value->is_null()) return events;
  if (!value->is_array()) throw JsonReadError("quota.json must hold a JSON array");
  events.reserve(value->size());
  for (const Json& element : *value) events.push_back(QuotaEvent::fromJson(element));
  return events;
}

Json eventsJson(const std::vector<QuotaEvent>& events) {
  Json array = Json::array();
  for (const QuotaEvent& event : events) array.push_back(event.toJson());
  return array;
}

}  // namespace

JsonQuotaRepository::JsonQuotaRepository(JsonFile file, Clock clock, std::chrono::seconds retention)
    : file_(std::move(file), eventsFrom, eventsJson, CachedJsonFile<Events>::Reads::fromCache),
      clock_(clock ? std::move(clock) : Clock(systemClock)),
      retention_(retention) {}

void JsonQuotaRepository::record(const QuotaEvent& event) {
  file_.change([&](Events& events) -> CachedJsonFile<Events>::Undo {
    const Timestamp keepFrom = clock_() - retention_;
    Events previous = events;
    std::erase_if(events, [&](const QuotaEvent& old) { return old.at < keepFrom; });
    events.push_back(event);
    // Saves are serialised, so the list is still the one this call made when it is undone.
    return [previous = std::move(previous)](Events& current) { current = previous; };
  });
}

std::int64_t JsonQuotaRepository::countSince(const std::string& accountId,
                                             const std::string& ruleId, Timestamp since) {
  return file_.read(
      [&](const Events& events) { return countEventsSince(events, accountId, ruleId, since); });
}

std::optional<Timestamp> JsonQuotaRepository::oldestSince(const std::string& accountId,
                                                          const std::string& ruleId,
                                                          Timestamp since) {
  return file_.read(
      [&](const Events& events) { return oldestEventSince(events, accountId, ruleId, since); });
}

}  // namespace tolvara
