// What the application and its PDF reader process say to each other over their socket: frames
// of a length, a kind and a payload. The reader answers codes and plain numbers, never sentences,
// so whatever a hostile file does to it, the words the user reads are the application's own.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "documents/pdf_layout.h"

namespace tolvara {

enum class PdfWireKind : std::uint8_t {
  hello = 1,     // reader → application, first: the reader's name and interface version
  open = 2,      // application → reader: the file's bytes
  opened = 3,    // reader → application: the page count
  refused = 4,   // reader → application: a PdfWireRefusal
  readPage = 5,  // application → reader: a page index
  page = 6,      // reader → application: that page's content
};

enum class PdfWireRefusal : std::uint8_t { password = 1, damaged = 2 };

// The frame header: 4 bytes of payload length and 1 byte of kind.
inline constexpr int kPdfWireHeaderBytes = 5;
// The longest payload either side accepts: the largest document file, and what a page of
// characters and figures can come to, with room to spare.
inline constexpr std::uint32_t kPdfWireMaxPayload = 560u << 20;
// The reader's exit status when an allocation failed under its address-space limit.
inline constexpr int kPdfReaderOutOfMemoryExit = 86;
// What the reader says first, with its interface version after it.
inline constexpr char kPdfWireHelloName[] = "TOLVARA PDF reader";

// A frame the other side sent that does not follow these rules.
class PdfWireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PdfWireFrame {
  PdfWireKind kind{};
  QByteArray payload;
};

[[nodiscard]] QByteArray pdfWireHeader(PdfWireKind kind, std::uint32_t payloadBytes);
[[nodiscard]] QByteArray pdfWireFrame(PdfWireKind kind, const QByteArray& payload = {});
// The first whole frame at the start of `buffer`, taken out of it; nothing while it is partial.
// Throws PdfWireError on a length past kPdfWireMaxPayload.
[[nodiscard]] std::optional<PdfWireFrame> takePdfWireFrame(QByteArray& buffer);

[[nodiscard]] QByteArray encodePdfWireInt(std::int32_t value);
// Throws PdfWireError unless the payload is exactly one number.
[[nodiscard]] std::int32_t decodePdfWireInt(const QByteArray& payload);

[[nodiscard]] QByteArray encodePdfHello(int interfaceVersion);
// The interface version of a hello from this program's reader; absent for any other answer.
[[nodiscard]] std::optional<int> decodePdfHello(const QByteArray& payload);

[[nodiscard]] QByteArray encodePdfPage(const PdfPageContent& page);
// Throws PdfWireError for a payload that is short, too long, or holds values a page cannot
// have (numbers that are not finite, pictures that are not JPEG or PNG).
[[nodiscard]] PdfPageContent decodePdfPage(const QByteArray& payload);

}  // namespace tolvara
