// The one document model every reader of a picked document produces and the thread builder
// reads: the formats the import recognises, the blocks of a read document, and its failure.
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvara {

// The formats a document may have; the order fixes allExtensions() and the lookup by name.
class DocumentFormat {
 public:
  enum Value { pdf, docx, epub, markdown, text, html };

  constexpr DocumentFormat(Value value) : value_(value) {}  // NOLINT: used like the enum
  constexpr operator Value() const { return value_; }       // NOLINT: switch over the values

  // What the composer calls the format ("PDF", "Word document", ...).
  [[nodiscard]] std::string_view label() const;
  // Lower-case, without the dot.
  [[nodiscard]] const std::vector<std::string>& extensions() const;

  // The first format whose extensions hold the text after the name's last "." (any case);
  // nothing for a name without a dot or with an unknown extension.
  [[nodiscard]] static std::optional<DocumentFormat> ofFileName(std::string_view fileName);
  // Every format's extensions in order, for the file picker.
  [[nodiscard]] static const std::vector<std::string>& allExtensions();
  [[nodiscard]] static const std::vector<DocumentFormat>& values();

 private:
  Value value_;
};

struct DocumentHeading {
  std::string text;  // on one line
  int level = 1;     // 1 is the top level

  bool operator==(const DocumentHeading&) const = default;
};

// A paragraph or a list item; line breaks inside it are "\n".
struct DocumentParagraph {
  std::string text;
  bool listItem = false;  // its marker ("•", "3.") is already part of the text
  bool quote = false;     // a quotation the document sets apart (Word's "Quote" style)

  bool operator==(const DocumentParagraph&) const = default;
};

// A picture that can be posted: PNG, JPEG, GIF or WebP bytes.
struct DocumentImage {
  QByteArray bytes;
  std::string mimeType;
  std::optional<std::string> alt;   // one line; never empty
  std::optional<std::string> name;  // a short name of its source, for the user

  bool operator==(const DocumentImage&) const = default;
};

using DocumentBlock = std::variant<DocumentHeading, DocumentParagraph, DocumentImage>;

// Debug text of a block, for logs only.
[[nodiscard]] std::string debugText(const DocumentBlock& block);

// One read document: plain values, so it crosses worker threads unchanged.
struct IngestedDocument {
  std::vector<DocumentBlock> blocks;  // in reading order
  // Complete sentences about what was left out or may be wrong; empty when nothing is.
  std::vector<std::string> warnings;
  std::optional<int> pageCount;  // PDF documents only
};

// A document that cannot be read at all; the message is one sentence shown to the user as is.
class DocumentReadException : public std::runtime_error {
 public:
  explicit DocumentReadException(const std::string& message) : std::runtime_error(message) {}
  [[nodiscard]] std::string message() const { return what(); }
};

// Resolves a picture reference as written in a document (a relative path, a web address, ...)
// to the picture's bytes, or nothing. An empty function answers nothing for every reference.
using ImageLoader = std::function<std::optional<QByteArray>(const std::string& reference)>;

// Asks `loader` for `reference`; an empty loader, a loader that throws and a loader without an
// answer all give nothing, because a picture is never worth failing the document for.
[[nodiscard]] std::optional<QByteArray> loadImageSafely(const ImageLoader& loader,
                                                        const std::string& reference);

}  // namespace tolvara
