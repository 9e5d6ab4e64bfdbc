#include "backup/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "util/zlib_inflate.h"

namespace tolvara {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // 16 selects the gzip wrapper

// Owns a deflate stream for its lifetime, so a throw (the output buffer's allocation) cannot
// leak zlib's state.
class Deflater {
 public:
  Deflater() {
    if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      throw GzipError("zlib deflate failed");
    }
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { deflateEnd(&stream_); }

  std::vector<std::uint8_t> run(std::string_view data) {
    std::vector<std::uint8_t> out(deflateBound(&stream_, static_cast<uLong>(data.size())));
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) throw GzipError("zlib deflate failed");
    out.resize(stream_.total_out);
    return out;
  }

 private:
  z_stream stream_{};
};

}  // namespace

std::vector<std::uint8_t> gzipCompress(std::string_view data) {
  if (data.size() > std::numeric_limits<uInt>::max()) throw GzipError("The gzip input is too big.");
  return Deflater().run(data);
}

namespace {

std::string checkedOutput(const InflateResult& result, std::string& out) {
  switch (result.status) {
    case InflateStatus::tooLarge:
      throw GzipTooLarge("The gzip stream inflates beyond its bound.");
    case InflateStatus::damaged:
      throw GzipError("The gzip stream is damaged or incomplete.");
    case InflateStatus::complete:
      break;
  }
  if (result.unusedInput != 0) throw GzipError("Unexpected data after the gzip stream.");
  return std::move(out);
}

std::int64_t boundOf(std::size_t maxSize) {
  return static_cast<std::int64_t>(
      std::min<std::size_t>(maxSize, std::numeric_limits<std::int64_t>::max() - 1));
}

}  // namespace

std::string gzipDecompress(std::span<const std::uint8_t> data, std::size_t maxSize) {
  std::string out;
  return checkedOutput(inflateBounded(data, InflateFormat::gzip, boundOf(maxSize), out), out);
}

std::string gzipDecompressConsuming(std::span<std::uint8_t> data, std::size_t maxSize) {
  std::string out;
  return checkedOutput(inflateConsuming(data, InflateFormat::gzip, boundOf(maxSize), out), out);
}

}  // namespace tolvara
