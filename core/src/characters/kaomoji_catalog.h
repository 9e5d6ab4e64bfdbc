// The built-in kaomoji: 25 named groups shown in the composer's kaomoji tab (with the words its
// search uses), and the builder that assembles a face from arms, face, eyes and mouth.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

struct KaomojiGroup {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> keywords;
  std::vector<std::string_view> faces;
};

// The 25 groups in display order; a face may stand in more than one group.
[[nodiscard]] const std::vector<KaomojiGroup>& kaomojiGroups();

// Every face once, in catalogue order (a face in several groups keeps its first place).
[[nodiscard]] std::vector<std::string> allKaomoji();

struct KaomojiPair {
  std::string_view left;
  std::string_view right;
};

struct KaomojiBuilder {
  // The first pair of arms and the last pair of faces mean "none".
  [[nodiscard]] static std::span<const KaomojiPair> arms();
  [[nodiscard]] static std::span<const KaomojiPair> faces();
  [[nodiscard]] static std::span<const KaomojiPair> eyes();
  [[nodiscard]] static std::span<const std::string_view> mouths();

  // Each pair wraps the next from outside in: arms(face(eyes(mouth))).
  [[nodiscard]] static std::string build(const KaomojiPair& arms, const KaomojiPair& face,
                                         const KaomojiPair& eyes, std::string_view mouth);
};

}  // namespace tolvara
