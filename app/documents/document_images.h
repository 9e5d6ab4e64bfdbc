// Picture helpers every document reader uses: what kind of picture some bytes are, and the
// form in which a picture can be posted.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

namespace tolvara {

// A picture whose header declares more pixels than this is left out before anything decodes
// it: a few bytes can declare a picture that would take gigabytes to hold.
inline constexpr std::int64_t kPostableImagePixelBudget = 25'000'000;

// "image/png", "image/jpeg", "image/gif" or "image/webp" by signature; nothing otherwise.
[[nodiscard]] std::optional<std::string> sniffImageType(const QByteArray& bytes);

struct PostableImage {
  QByteArray bytes;
  std::string mimeType;
};

// Postable bytes unchanged with their type; a BMP or TIFF decoded and written as PNG; nothing
// for anything else, a failed decode, or a picture over the pixel budget.
[[nodiscard]] bool withinPixelBudget(const QByteArray& bytes);
[[nodiscard]] std::optional<PostableImage> postableImage(const QByteArray& bytes);

}  // namespace tolvara
