#include "media/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace tolvara {

namespace {

void appendToBuffer(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

void flushNothing(png_structp) {}

struct PngWriteOwner {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteOwner() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// libpng reports errors by longjmp: nothing with a destructor may live in this frame.
bool writeRows(png_structp png, png_infop info, const std::vector<png_bytep>& rows, int width,
               int height, bool alpha, int level, QByteArray* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, &appendToBuffer, &flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<QByteArray> encodePaethPng(const QImage& image, int compressionLevel) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  const bool alpha = image.hasAlphaChannel();
  const QImage pixels =
      image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  std::vector<png_bytep> rows(static_cast<std::size_t>(pixels.height()));
  for (int y = 0; y < pixels.height(); ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(pixels.constScanLine(y));
  }
  PngWriteOwner owner;
  owner.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!owner.png) return std::nullopt;
  owner.info = png_create_info_struct(owner.png);
  if (!owner.info) return std::nullopt;
  QByteArray out;
  if (!writeRows(owner.png, owner.info, rows, pixels.width(), pixels.height(), alpha,
                 compressionLevel, &out)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace tolvara
