#include "adapters/nostr/nostr_event.h"

#include <algorithm>

#include "adapters/nostr/nostr_keys.h"
#include "util/ascii.h"
#include "util/digest.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

bool isEventHex(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

void appendNip01String(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : sanitizeUtf8(text)) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string nip01Serialize(std::string_view content, std::int64_t createdAt, int kind,
                           std::string_view pubkey, const NostrTags& tags) {
  std::string out = "[0,";
  appendNip01String(out, pubkey);
  out += "," + std::to_string(createdAt) + "," + std::to_string(kind) + ",[";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ',';
    out += '[';
    for (std::size_t j = 0; j < tags[i].size(); ++j) {
      if (j > 0) out += ',';
      appendNip01String(out, tags[i][j]);
    }
    out += ']';
  }
  out += "],";
  appendNip01String(out, content);
  out += ']';
  return out;
}

std::string nostrEventId(std::string_view content, std::int64_t createdAt, int kind,
                         std::string_view pubkey, const NostrTags& tags) {
  return sha256Hex(nip01Serialize(content, createdAt, kind, pubkey, tags));
}

Json NostrEvent::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["pubkey"] = pubkey;
  out["created_at"] = createdAt;
  out["kind"] = kind;
  Json list = Json::array();
  for (const auto& tag : tags) list.push_back(tag);
  out["tags"] = std::move(list);
  out["content"] = content;
  out["sig"] = sig;
  return out;
}

std::optional<NostrEvent> NostrEvent::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto text = [&](const char* key) -> const Json* {
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? &*found : nullptr;
  };
  const auto integer = [&](const char* key) -> const Json* {
    const auto found = value.find(key);
    return found != value.end() && found->is_number_integer() ? &*found : nullptr;
  };
  const Json* id = text("id");
  const Json* pubkey = text("pubkey");
  const Json* content = text("content");
  const Json* sig = text("sig");
  const Json* createdAt = integer("created_at");
  const Json* kind = integer("kind");
  const auto tagsFound = value.find("tags");
  if (!id || !pubkey || !content || !sig || !createdAt || !kind || tagsFound == value.end() ||
      !tagsFound->is_array()) {
    return std::nullopt;
  }
  NostrEvent event;
  const std::string idText = id->get<std::string>();
  const std::string pubkeyText = pubkey->get<std::string>();
  if (!isEventHex(idText) || !isEventHex(pubkeyText)) return std::nullopt;
  for (const Json& tag : *tagsFound) {
    if (!tag.is_array()) return std::nullopt;
    std::vector<std::string> copied;
    for (const Json& element : tag) {
      if (!element.is_string()) return std::nullopt;
      copied.push_back(element.get<std::string>());
    }
    event.tags.push_back(std::move(copied));
  }
  if (!kind->is_number_integer() || kind->get<std::int64_t>() < INT32_MIN ||
      kind->get<std::int64_t>() > INT32_MAX) {
    return std::nullopt;
  }
  event.pubkey = asciiLower(pubkeyText);
  event.createdAt = createdAt->get<std::int64_t>();
  event.kind = static_cast<int>(kind->get<std::int64_t>());
  event.content = content->get<std::string>();
  event.sig = sig->get<std::string>();
  event.id = nostrEventId(event.content, event.createdAt, event.kind, event.pubkey, event.tags);
  if (asciiLower(idText) != event.id) return std::nullopt;
  return event;
}

bool verifyNostrEvent(const NostrEvent& event) {
  return event.id ==
             nostrEventId(event.content, event.createdAt, event.kind, event.pubkey, event.tags) &&
         bip340Verify(event.pubkey, event.id, event.sig);
}

}  // namespace tolvara
