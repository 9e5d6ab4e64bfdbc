// Media of each kind by id, and the ids of packed posts, for the resolver's media tests.
#pragma once

#include <string>
#include <vector>

#include "model/media_attachment.h"

namespace tolvara::testing {

inline MediaAttachment medium(const std::string& id, const std::string& mime) {
  MediaAttachment m;
  m.id = id;
  m.mimeType = mime;
  return m;
}

inline MediaAttachment photo(const std::string& id) {
  return medium(id, "image/jpeg");
}
inline MediaAttachment video(const std::string& id) {
  return medium(id, "video/mp4");
}
inline MediaAttachment gif(const std::string& id) {
  return medium(id, "image/gif");
}
inline MediaAttachment sound(const std::string& id) {
  return medium(id, "audio/mpeg");
}

// The ids of each post's media, post by post.
inline std::vector<std::vector<std::string>> ids(
    const std::vector<std::vector<MediaAttachment>>& posts) {
  std::vector<std::vector<std::string>> out;
  for (const auto& post : posts) {
    out.emplace_back();
    for (const auto& m : post) out.back().push_back(m.id);
  }
  return out;
}

}  // namespace tolvara::testing
