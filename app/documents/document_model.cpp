#include "documents/document_model.h"

#include <array>

#include "util/ascii.h"

namespace tolvara {

namespace {

struct FormatRow {
  std::string_view label;
  std::vector<std::string> extensions;
};

const std::array<FormatRow, 6>& formatRows() {
  static const std::array<FormatRow, 6> rows{{
      {"PDF", {"pdf"}},
      {"Word document", {"docx"}},
      {"EPUB book", {"epub"}},
      {"Markdown", {"md", "markdown"}},
      {"Plain text", {"txt"}},
      {"Web page", {"html", "htm", "xhtml"}},
  }};
  return rows;
}

}  // namespace

std::string_view DocumentFormat::label() const {
  return formatRows().at(value_).label;
}

const std::vector<std::string>& DocumentFormat::extensions() const {
  return formatRows().at(value_).extensions;
}

const std::vector<DocumentFormat>& DocumentFormat::values() {
  static const std::vector<DocumentFormat> all{pdf, docx, epub, markdown, text, html};
  return all;
}

std::optional<DocumentFormat> DocumentFormat::ofFileName(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = asciiLower(fileName.substr(dot + 1));
  for (const DocumentFormat format : values()) {
    for (const auto& known : format.extensions()) {
      if (known == extension) return format;
    }
  }
  return std::nullopt;
}

const std::vector<std::string>& DocumentFormat::allExtensions() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (const DocumentFormat format : values()) {
      out.insert(out.end(), format.extensions().begin(), format.extensions().end());
    }
    return out;
  }();
  return all;
}

std::string debugText(const DocumentBlock& block) {
  if (const auto* heading = std::get_if<DocumentHeading>(&block)) {
    return "DocumentHeading(" + std::to_string(heading->level) + ", " + heading->text + ")";
  }
  if (const auto* paragraph = std::get_if<DocumentParagraph>(&block)) {
    return "DocumentParagraph(" + paragraph->text + ")";
  }
  const auto& image = std::get<DocumentImage>(block);
  return "DocumentImage(" + image.mimeType + ", " + std::to_string(image.bytes.size()) +
         " bytes, alt: " + (image.alt ? *image.alt : std::string("null")) + ")";
}

std::optional<QByteArray> loadImageSafely(const ImageLoader& loader, const std::string& reference) {
  if (!loader) return std::nullopt;
  try {
    return loader(reference);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tolvara
