#include "model/article_block.h"

#include <algorithm>

#include "model/json_hash.h"

namespace tolvara {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Clang before 17 deduces no aggregate template arguments without this guide.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::string compactText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json spansToJson(const std::vector<ArticleSpan>& spans) {
  Json out = Json::array();
  for (const auto& span : spans) out.push_back(span.toJson());
  return out;
}

std::vector<ArticleSpan> spansFromArray(const Json& array, std::string_view key) {
  std::vector<ArticleSpan> spans;
  spans.reserve(array.size());
  for (const auto& element : array) {
    if (!element.is_object()) json::fail(key, "an array of span objects");
    spans.push_back(ArticleSpan::fromJson(element));
  }
  return spans;
}

std::vector<ArticleSpan> readSpans(const Json& json) {
  const Json* array = json::optionalArray(json, "spans");
  return array ? spansFromArray(*array, "spans") : std::vector<ArticleSpan>{};
}

ArticleMediaRef readMedia(const Json& json) {
  const Json* media = json::optionalObject(json, "media");
  if (!media) json::fail("media", "a media reference object");
  return ArticleMediaRef::fromJson(*media);
}

Json head(const std::string& id, ArticleBlockType type) {
  Json out = Json::object();
  out["id"] = id;
  out["type"] = enumName(type);
  return out;
}

// Reads the fields of a block whose type name is known; throws JsonReadError on a wrong type.
ArticleBlock readKnown(ArticleBlockType type, std::string id, const Json& json) {
  switch (type) {
    case ArticleBlockType::paragraph:
      return ArticleParagraph{std::move(id), readSpans(json)};
    case ArticleBlockType::heading: {
      const std::int64_t level = json::intOr(json, "level", 2);
      return ArticleHeading{std::move(id), readSpans(json), level};
    }
    case ArticleBlockType::quote: {
      auto spans = readSpans(json);
      return ArticleQuote{std::move(id), std::move(spans), json::optionalString(json, "citation")};
    }
    case ArticleBlockType::list: {
      ArticleList list{.id = std::move(id)};
      list.ordered = json::boolOr(json, "ordered", false);
      list.start = json::intOr(json, "start", 1);
      list.marker = json::optionalString(json, "marker").value_or("-");
      if (const Json* items = json::optionalArray(json, "items")) {
        for (const auto& item : *items) {
          if (!item.is_array()) json::fail("items", "an array of span arrays");
          list.items.push_back(spansFromArray(item, "items"));
        }
      }
      return list;
    }
    case ArticleBlockType::code: {
      auto code = json::optionalString(json, "code").value_or("");
      return ArticleCode{std::move(id), std::move(code), json::optionalString(json, "language")};
    }
    case ArticleBlockType::divider:
      return ArticleDivider{std::move(id)};
    case ArticleBlockType::image:
      return ArticleImage{std::move(id), readMedia(json)};
    case ArticleBlockType::video:
      return ArticleVideo{std::move(id), readMedia(json)};
    case ArticleBlockType::audio:
      return ArticleAudio{std::move(id), readMedia(json)};
    case ArticleBlockType::gallery: {
      ArticleGallery gallery{.id = std::move(id)};
      if (const Json* items = json::optionalArray(json, "items")) {
        for (const auto& item : *items) {
          if (!item.is_object()) json::fail("items", "an array of media reference objects");
          gallery.items.push_back(ArticleMediaRef::fromJson(item));
        }
      }
      gallery.caption = json::optionalString(json, "caption");
      return gallery;
    }
    case ArticleBlockType::embed: {
      auto url = json::optionalString(json, "url").value_or("");
      return ArticleEmbed{std::move(id), std::move(url), json::optionalString(json, "caption")};
    }
    case ArticleBlockType::unknown:
      break;
  }
  return ArticleUnknownBlock{std::move(id), json};
}

}  // namespace

int ArticleHeading::safeLevel() const {
  return static_cast<int>(std::clamp<std::int64_t>(level, 1, 6));
}

bool ArticleUnknownBlock::operator==(const ArticleUnknownBlock& other) const {
  return id == other.id && compactText(raw) == compactText(other.raw);
}

const std::string& ArticleBlock::id() const {
  return std::visit([](const auto& block) -> const std::string& { return block.id; }, *value_);
}

std::string_view ArticleBlock::noun() const {
  switch (type()) {
    case ArticleBlockType::paragraph:
      return "paragraph";
    case ArticleBlockType::heading:
      return "heading";
    case ArticleBlockType::image:
      return "photo";
    case ArticleBlockType::gallery:
      return "gallery";
    case ArticleBlockType::video:
      return "video";
    case ArticleBlockType::audio:
      return "sound file";
    case ArticleBlockType::embed:
      return "embed";
    case ArticleBlockType::quote:
      return "quote";
    case ArticleBlockType::list:
      return "list";
    case ArticleBlockType::code:
      return "code block";
    case ArticleBlockType::divider:
      return "divider";
    case ArticleBlockType::unknown:
      break;
  }
  return "block";
}

std::vector<ArticleMediaRef> ArticleBlock::mediaRefs() const {
  return std::visit(Overloaded{
                        [](const ArticleImage& b) { return std::vector<ArticleMediaRef>{b.media}; },
                        [](const ArticleVideo& b) { return std::vector<ArticleMediaRef>{b.media}; },
                        [](const ArticleAudio& b) { return std::vector<ArticleMediaRef>{b.media}; },
                        [](const ArticleGallery& b) { return b.items; },
                        [](const auto&) { return std::vector<ArticleMediaRef>{}; },
                    },
                    *value_);
}

Json ArticleBlock::toJson() const {
  return std::visit(
      Overloaded{
          [](const ArticleParagraph& b) {
            Json out = head(b.id, ArticleBlockType::paragraph);
            out["spans"] = spansToJson(b.spans);
            return out;
          },
          [](const ArticleHeading& b) {
            Json out = head(b.id, ArticleBlockType::heading);
            out["level"] = b.level;
            out["spans"] = spansToJson(b.spans);
            return out;
          },
          [](const ArticleQuote& b) {
            Json out = head(b.id, ArticleBlockType::quote);
            out["spans"] = spansToJson(b.spans);
            json::putIf(out, "citation", b.citation);
            return out;
          },
          [](const ArticleList& b) {
            Json out = head(b.id, ArticleBlockType::list);
            if (b.ordered) {
              out["ordered"] = true;
              if (b.start != 1) out["start"] = b.start;
            } else if (b.marker != "-") {
              out["marker"] = b.marker;
            }
            Json items = Json::array();
            for (const auto& item : b.items) items.push_back(spansToJson(item));
            out["items"] = std::move(items);
            return out;
          },
          [](const ArticleCode& b) {
            Json out = head(b.id, ArticleBlockType::code);
            out["code"] = b.code;
            json::putIf(out, "language", b.language);
            return out;
          },
          [](const ArticleDivider& b) { return head(b.id, ArticleBlockType::divider); },
          [](const ArticleImage& b) {
            Json out = head(b.id, ArticleBlockType::image);
            out["media"] = b.media.toJson();
            return out;
          },
          [](const ArticleVideo& b) {
            Json out = head(b.id, ArticleBlockType::video);
            out["media"] = b.media.toJson();
            return out;
          },
          [](const ArticleAudio& b) {
            Json out = head(b.id, ArticleBlockType::audio);
            out["media"] = b.media.toJson();
            return out;
          },
          [](const ArticleGallery& b) {
            Json out = head(b.id, ArticleBlockType::gallery);
            Json items = Json::array();
            for (const auto& item : b.items) items.push_back(item.toJson());
            out["items"] = std::move(items);
            json::putIf(out, "caption", b.caption);
            return out;
          },
          [](const ArticleEmbed& b) {
            Json out = head(b.id, ArticleBlockType::embed);
            out["url"] = b.url;
            json::putIf(out, "caption", b.caption);
            return out;
          },
          [](const ArticleUnknownBlock& b) { return b.raw; },
      },
      *value_);
}

ArticleBlock ArticleBlock::fromJson(const Json& json) {
  json::requireObject(json, "an article block");
  // The id is read first and outside the fallback: a block without a usable id cannot be kept.
  std::string id = json::optionalString(json, "id").value_or("");
  const Json* typeName = json::member(json, "type");
  std::optional<ArticleBlockType> type;
  if (typeName && typeName->is_string()) {
    type = enumFromName<ArticleBlockType>(typeName->get_ref<const std::string&>());
  }
  if (!type || *type == ArticleBlockType::unknown) return ArticleUnknownBlock{std::move(id), json};
  try {
    return readKnown(*type, id, json);
  } catch (const JsonReadError&) {
    return ArticleUnknownBlock{std::move(id), json};
  }
}

}  // namespace tolvara

std::size_t std::hash<tolvara::ArticleBlock>::operator()(const tolvara::ArticleBlock& block) const {
  return tolvara::hashOfJson(block.toJson());
}
