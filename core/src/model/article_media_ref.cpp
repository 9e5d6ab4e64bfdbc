#include "model/article_media_ref.h"

#include "model/json_hash.h"
#include "util/whitespace.h"

namespace tolvara {

std::string ArticleMediaRef::captionLine() const {
  const std::string c = trimSpace(caption.value_or(""));
  const std::string k = trimSpace(credit.value_or(""));
  if (!c.empty() && !k.empty()) return c + " \u00B7 " + k;
  return c.empty() ? k : c;
}

std::string ArticleMediaRef::altFor(const MediaAttachment& media) const {
  if (altText) {
    std::string own = trimSpace(*altText);
    if (!own.empty()) return own;
  }
  return trimSpace(media.altText.value_or(""));
}

Json ArticleMediaRef::toJson() const {
  Json out = Json::object();
  out["mediaId"] = mediaId;
  json::putIf(out, "caption", caption);
  json::putIf(out, "altText", altText);
  json::putIf(out, "credit", credit);
  return out;
}

ArticleMediaRef ArticleMediaRef::fromJson(const Json& json) {
  json::requireObject(json, "a media reference");
  ArticleMediaRef ref;
  ref.mediaId = json::requireString(json, "mediaId");
  ref.caption = json::optionalString(json, "caption");
  ref.altText = json::optionalString(json, "altText");
  ref.credit = json::optionalString(json, "credit");
  return ref;
}

}  // namespace tolvara

std::size_t std::hash<tolvara::ArticleMediaRef>::operator()(
    const tolvara::ArticleMediaRef& ref) const {
  return tolvara::hashOfJson(ref.toJson());
}
