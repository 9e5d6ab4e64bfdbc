#include "model/post_poll.h"

#include "model/json_hash.h"
#include "util/whitespace.h"

namespace tolvara {

std::vector<std::string> PostPoll::cleanOptions() const {
  std::vector<std::string> out;
  for (const auto& option : options) {
    std::string trimmed = trimSpace(option);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

Json PostPoll::toJson() const {
  Json out = Json::object();
  out["options"] = options;
  out["kind"] = enumName(kind);
  json::putIf(out, "correctIndex", correctIndex);
  json::putIf(out, "explanation", explanation);
  if (imageOptions) out["imageOptions"] = true;
  return out;
}

PostPoll PostPoll::fromJson(const Json& json) {
  json::requireObject(json, "a poll");
  PostPoll poll;
  poll.options = json::stringList(json, "options");
  poll.kind = json::enumLenient(json, "kind", PollKind::poll);
  poll.correctIndex = json::optionalInt(json, "correctIndex");
  poll.explanation = json::optionalString(json, "explanation");
  poll.imageOptions = json::boolOr(json, "imageOptions", false);
  return poll;
}

}  // namespace tolvara

std::size_t std::hash<tolvara::PostPoll>::operator()(const tolvara::PostPoll& poll) const {
  return tolvara::hashOfJson(poll.toJson());
}
