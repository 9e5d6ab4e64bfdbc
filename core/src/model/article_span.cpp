#include "model/article_span.h"

#include "model/json_hash.h"

namespace tolvara {

std::string ArticleSpan::toString() const {
  std::string out = "ArticleSpan(";
  bool first = true;
  for (ArticleMark mark : marks) {
    if (!first) out += '+';
    out += enumName(mark);
    first = false;
  }
  if (link) out += " -> " + *link;
  out += " \"" + text + "\")";
  return out;
}

Json ArticleSpan::toJson() const {
  Json out = Json::object();
  out["text"] = text;
  if (!marks.empty()) {
    Json names = Json::array();
    for (ArticleMark mark : marks) names.push_back(enumName(mark));  // std::set keeps enum order
    out["marks"] = std::move(names);
  }
  json::putIf(out, "link", link);
  return out;
}

ArticleSpan ArticleSpan::fromJson(const Json& json) {
  json::requireObject(json, "an article span");
  ArticleSpan span;
  span.text = json::optionalString(json, "text").value_or("");
  for (const auto& name : json::stringList(json, "marks")) {
    if (auto mark = enumFromName<ArticleMark>(name)) span.marks.insert(*mark);
  }
  span.link = json::optionalString(json, "link");
  return span;
}

std::string articleSpansText(const std::vector<ArticleSpan>& spans) {
  std::string out;
  for (const auto& span : spans) out += span.text;
  return out;
}

}  // namespace tolvara

std::size_t std::hash<tolvara::ArticleSpan>::operator()(const tolvara::ArticleSpan& span) const {
  return tolvara::hashOfJson(span.toJson());
}
