#include "documents/pdf_reader_wire.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "util/utf8.h"

namespace tolvara {
namespace {

// Both ends are this program on this machine, so numbers travel in its own byte order.
template <typename T>
void wirePut(QByteArray& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void wirePutBytes(QByteArray& out, const char* data, std::size_t size) {
  wirePut(out, static_cast<std::uint32_t>(size));
  out.append(data, static_cast<qsizetype>(size));
}

class WireCursor {
 public:
  explicit WireCursor(const QByteArray& payload)
      : data_(payload.constData()), left_(payload.size()) {}

  template <typename T>
  T take() {
    T value;
    std::memcpy(&value, span(sizeof value), sizeof value);
    return value;
  }
  double finite() {
    const double value = take<double>();
    if (!std::isfinite(value)) throw PdfWireError("a number that is not finite");
    return value;
  }
  std::string_view bytes() {
    const auto size = take<std::uint32_t>();
    return {span(size), size};
  }
  const char* span(std::size_t size) {
    if (size > static_cast<std::size_t>(left_)) throw PdfWireError("a frame ends too soon");
    const char* at = data_;
    data_ += size;
    left_ -= static_cast<qsizetype>(size);
    return at;
  }
  void end() const {
    if (left_ != 0) throw PdfWireError("a frame goes on past its content");
  }

 private:
  const char* data_;
  qsizetype left_;
};

bool wireStartsWith(std::string_view bytes, std::string_view signature) {
  return bytes.substr(0, signature.size()) == signature;
}

constexpr std::uint8_t kWireJpeg = 1;
constexpr std::uint8_t kWirePng = 2;

}  // namespace

QByteArray pdfWireHeader(PdfWireKind kind, std::uint32_t payloadBytes) {
  QByteArray header;
  wirePut(header, payloadBytes);
  wirePut(header, static_cast<std::uint8_t>(kind));
  return header;
}

QByteArray pdfWireFrame(PdfWireKind kind, const QByteArray& payload) {
  return pdfWireHeader(kind, static_cast<std::uint32_t>(payload.size())) + payload;
}

std::optional<PdfWireFrame> takePdfWireFrame(QByteArray& buffer) {
  if (buffer.size() < kPdfWireHeaderBytes) return std::nullopt;
  std::uint32_t length = 0;
  std::memcpy(&length, buffer.constData(), sizeof length);
  if (length > kPdfWireMaxPayload) throw PdfWireError("a frame longer than any answer");
  if (buffer.size() - kPdfWireHeaderBytes < static_cast<qsizetype>(length)) return std::nullopt;
  PdfWireFrame frame;
  frame.kind = static_cast<PdfWireKind>(buffer[4]);
  if (buffer.size() == kPdfWireHeaderBytes + static_cast<qsizetype>(length)) {
    // The whole buffer is this frame (a file of hundreds of megabytes): taken, not copied.
    buffer.remove(0, kPdfWireHeaderBytes);
    frame.payload = std::move(buffer);
    buffer = QByteArray();
    return frame;
  }
  frame.payload = buffer.mid(kPdfWireHeaderBytes, length);
  buffer.remove(0, kPdfWireHeaderBytes + length);
  return frame;
}

QByteArray encodePdfWireInt(std::int32_t value) {
  QByteArray out;
  wirePut(out, value);
  return out;
}

std::int32_t decodePdfWireInt(const QByteArray& payload) {
  WireCursor in(payload);
  const auto value = in.take<std::int32_t>();
  in.end();
  return value;
}

QByteArray encodePdfHello(int interfaceVersion) {
  QByteArray out(kPdfWireHelloName);
  wirePut(out, static_cast<std::int32_t>(interfaceVersion));
  return out;
}

std::optional<int> decodePdfHello(const QByteArray& payload) {
  const qsizetype name = static_cast<qsizetype>(std::strlen(kPdfWireHelloName));
  if (payload.size() != name + 4 || !payload.startsWith(kPdfWireHelloName)) return std::nullopt;
  return decodePdfWireInt(payload.mid(name));
}

QByteArray encodePdfPage(const PdfPageContent& page) {
  QByteArray out;
  std::size_t size = 64 + page.characters.size() * sizeof(double);
  for (const PdfFigure& figure : page.figures)
    size += 64 + static_cast<std::size_t>(figure.bytes.size()) + figure.alt.value_or("").size();
  out.reserve(static_cast<qsizetype>(size));
  wirePut(out, static_cast<std::int32_t>(page.index));
  wirePut(out, page.width);
  wirePut(out, page.height);
  wirePut(out, page.largestImageShare);
  wirePut(out, static_cast<std::uint32_t>(page.characters.size()));
  out.append(reinterpret_cast<const char*>(page.characters.data()),
             static_cast<qsizetype>(page.characters.size() * sizeof(double)));
  wirePut(out, static_cast<std::uint32_t>(page.figures.size()));
  for (const PdfFigure& figure : page.figures) {
    for (const double side : {figure.left, figure.top, figure.right, figure.bottom})
      wirePut(out, side);
    wirePut(out, figure.fingerprint);
    wirePut(out, figure.mimeType == "image/jpeg" ? kWireJpeg : kWirePng);
    wirePutBytes(out, figure.bytes.constData(), static_cast<std::size_t>(figure.bytes.size()));
    wirePut(out, static_cast<std::uint8_t>(figure.alt.has_value()));
    const std::string alt = figure.alt.value_or("");
    wirePutBytes(out, alt.data(), alt.size());
  }
  wirePut(out, static_cast<std::uint8_t>(page.figuresCut));
  return out;
}

PdfPageContent decodePdfPage(const QByteArray& payload) {
  WireCursor in(payload);
  PdfPageContent page;
  page.index = in.take<std::int32_t>();
  page.width = in.finite();
  page.height = in.finite();
  page.largestImageShare = in.finite();
  const auto numbers = in.take<std::uint32_t>();
  if (numbers % pdfCharStride != 0) throw PdfWireError("characters in parts");
  const char* characters = in.span(std::size_t{numbers} * sizeof(double));
  page.characters.resize(numbers);
  // A page without characters has no storage to copy into.
  if (numbers > 0)
    std::memcpy(page.characters.data(), characters, std::size_t{numbers} * sizeof(double));
  for (const double number : page.characters) {
    if (!std::isfinite(number)) throw PdfWireError("a character that is not finite");
  }
  const auto figures = in.take<std::uint32_t>();
  for (std::uint32_t f = 0; f < figures; ++f) {
    PdfFigure& figure = page.figures.emplace_back();
    figure.left = in.finite();
    figure.top = in.finite();
    figure.right = in.finite();
    figure.bottom = in.finite();
    figure.fingerprint = in.take<std::uint32_t>();
    const auto type = in.take<std::uint8_t>();
    const std::string_view bytes = in.bytes();
    if (type == kWireJpeg && wireStartsWith(bytes, "\xFF\xD8\xFF")) {
      figure.mimeType = "image/jpeg";
    } else if (type == kWirePng && wireStartsWith(bytes, "\x89PNG")) {
      figure.mimeType = "image/png";
    } else {
      throw PdfWireError("a figure that is neither JPEG nor PNG");
    }
    figure.bytes = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const bool hasAlt = in.take<std::uint8_t>() != 0;
    const std::string_view alt = in.bytes();
    if (hasAlt) figure.alt = sanitizeUtf8(alt);
  }
  page.figuresCut = in.take<std::uint8_t>() != 0;
  in.end();
  return page;
}

}  // namespace tolvara
