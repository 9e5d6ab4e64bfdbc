// The ID3v1 genre names with the Winamp extensions (numbers 0 to 191), used for ID3 genre
// references and the MP4 "gnre" item.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvara {

extern const std::array<std::string_view, 192> kId3Genres;

// The genre of a number, or none outside 0 to 191.
[[nodiscard]] std::optional<std::string_view> id3GenreName(std::int64_t number);

}  // namespace tolvara
