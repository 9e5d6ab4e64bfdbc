#include "model/article_document.h"

#include "model/json_hash.h"
#include "model/optional_change.h"

namespace tolvara {

namespace {

bool namesMedium(const MediaAttachment& media, const std::string& id) {
  return media.id == id || media.derivedFrom == id;
}

}  // namespace

const ArticleDocument& ArticleDocument::empty() {
  static const ArticleDocument document;
  return document;
}

ArticleDocument ArticleDocument::copyWith(const Changes& changes) const {
  ArticleDocument out = *this;
  if (changes.blocks) out.blocks = *changes.blocks;
  changeOptional(out.subtitle, changes.subtitle, changes.clearSubtitle);
  changeOptional(out.cover, changes.cover, changes.clearCover);
  changeOptional(out.excerpt, changes.excerpt, changes.clearExcerpt);
  changeOptional(out.slug, changes.slug, changes.clearSlug);
  changeOptional(out.canonicalUrl, changes.canonicalUrl, changes.clearCanonicalUrl);
  changeOptional(out.status, changes.status, changes.clearStatus);
  return out;
}

std::string ArticleDocument::newBlockId(std::string_view prefix) const {
  std::set<std::string, std::less<>> used{"cover"};
  for (const auto& block : blocks) used.insert(block.id());
  for (std::size_t n = blocks.size();; ++n) {
    std::string candidate = std::string(prefix) + std::to_string(n);
    if (!used.contains(candidate)) return candidate;
  }
}

const ArticleBlock* ArticleDocument::blockById(std::string_view id) const {
  for (const auto& block : blocks) {
    if (block.id() == id) return &block;
  }
  return nullptr;
}

std::vector<ArticleMediaRef> ArticleDocument::mediaRefs() const {
  std::vector<ArticleMediaRef> out;
  std::set<std::string, std::less<>> seen;
  auto add = [&](const ArticleMediaRef& ref) {
    if (seen.insert(ref.mediaId).second) out.push_back(ref);
  };
  if (cover) add(*cover);
  for (const auto& block : blocks) {
    for (const auto& ref : block.mediaRefs()) add(ref);
  }
  return out;
}

std::vector<std::string> ArticleDocument::mediaIds() const {
  std::vector<std::string> out;
  for (auto& ref : mediaRefs()) out.push_back(std::move(ref.mediaId));
  return out;
}

std::vector<MediaAttachment> ArticleDocument::mediaIn(
    const std::vector<MediaAttachment>& media) const {
  std::vector<MediaAttachment> out;
  std::vector<const MediaAttachment*> taken;
  for (const auto& id : mediaIds()) {
    const MediaAttachment* found = nullptr;
    for (const auto& m : media) {
      if (m.id == id) {
        found = &m;
        break;
      }
    }
    if (!found) {
      for (const auto& m : media) {
        if (namesMedium(m, id)) {
          found = &m;
          break;
        }
      }
    }
    if (!found) continue;
    bool already = false;
    for (const auto* t : taken) already = already || *t == *found;
    if (already) continue;
    taken.push_back(found);
    out.push_back(*found);
  }
  return out;
}

ArticleDocument ArticleDocument::withoutBlocks(const std::vector<std::string>& blockIds) const {
  if (blockIds.empty()) return *this;
  const std::set<std::string, std::less<>> drop(blockIds.begin(), blockIds.end());
  ArticleDocument out = *this;
  out.blocks.clear();
  for (const auto& block : blocks) {
    if (!drop.contains(block.id())) out.blocks.push_back(block);
  }
  if (drop.contains("cover")) out.cover.reset();
  return out;
}

ArticleDocument ArticleDocument::withoutMedia(const std::set<std::string>& mediaIds) const {
  ArticleDocument out = *this;
  out.blocks.clear();
  for (const auto& block : blocks) {
    if (const auto* gallery = block.as<ArticleGallery>()) {
      ArticleGallery kept{gallery->id, {}, gallery->caption};
      for (const auto& item : gallery->items) {
        if (!mediaIds.contains(item.mediaId)) kept.items.push_back(item);
      }
      if (kept.items.size() == gallery->items.size()) {
        out.blocks.push_back(block);
      } else if (!kept.items.empty()) {
        out.blocks.push_back(std::move(kept));
      }
      continue;
    }
    const bool singleMedium =
        block.is<ArticleImage>() || block.is<ArticleVideo>() || block.is<ArticleAudio>();
    if (singleMedium && mediaIds.contains(block.mediaRefs().front().mediaId)) continue;
    out.blocks.push_back(block);
  }
  if (cover && mediaIds.contains(cover->mediaId)) out.cover.reset();
  return out;
}

Json ArticleDocument::toJson() const {
  Json out = Json::object();
  out["v"] = 1;
  Json array = Json::array();
  for (const auto& block : blocks) array.push_back(block.toJson());
  out["blocks"] = std::move(array);
  json::putIf(out, "subtitle", subtitle);
  if (cover) out["cover"] = cover->toJson();
  json::putIf(out, "excerpt", excerpt);
  json::putIf(out, "slug", slug);
  json::putIf(out, "canonicalUrl", canonicalUrl);
  if (status) out["status"] = enumName(*status);
  return out;
}

ArticleDocument ArticleDocument::fromJson(const Json& json) {
  json::requireObject(json, "an article");
  ArticleDocument document;
  if (const Json* array = json::optionalArray(json, "blocks")) {
    document.blocks.reserve(array->size());
    for (const auto& element : *array) {
      if (!element.is_object()) json::fail("blocks", "an array of block objects");
      document.blocks.push_back(ArticleBlock::fromJson(element));
    }
  }
  document.subtitle = json::optionalString(json, "subtitle");
  if (const Json* cover = json::optionalObject(json, "cover")) {
    document.cover = ArticleMediaRef::fromJson(*cover);
  }
  document.excerpt = json::optionalString(json, "excerpt");
  document.slug = json::optionalString(json, "slug");
  document.canonicalUrl = json::optionalString(json, "canonicalUrl");
  if (auto status = json::optionalString(json, "status")) {
    document.status = enumFromName<ArticleStatus>(*status);  // an unknown name gives none
  }
  return document;
}

}  // namespace tolvara

std::size_t std::hash<tolvara::ArticleDocument>::operator()(
    const tolvara::ArticleDocument& document) const {
  return tolvara::hashOfJson(document.toJson());
}
