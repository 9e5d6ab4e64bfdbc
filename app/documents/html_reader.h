// Turns HTML (web pages, EPUB chapters, converted Markdown) into document blocks: headings,
// paragraphs and list items as plain text, and the pictures that can be posted, counting what
// was not carried over (pictures, tables, video and sound) for the document's warnings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_model.h"

namespace tolvara {

class HtmlBlockReader {
 public:
  HtmlBlockReader() = default;

  // Reads one HTML text; each call continues the same blocks and counts (one reader per book).
  // Pictures that are not data addresses are asked of `loader`.
  void read(std::string_view html, const ImageLoader& loader = {});

  [[nodiscard]] std::vector<DocumentBlock> blocks() const { return blocks_; }
  [[nodiscard]] std::vector<std::string> warnings() const;

 private:
  struct Walk;

  std::vector<DocumentBlock> blocks_;
  int missingPictures_ = 0;
  int tables_ = 0;
  int mediaClips_ = 0;
};

// The bytes of a data address ("data:image/png;base64,..."), or nothing when it is malformed.
// Base64 content may hold white space, as editors wrap long lines.
[[nodiscard]] std::optional<QByteArray> decodeDataUri(std::string_view uri);

}  // namespace tolvara
