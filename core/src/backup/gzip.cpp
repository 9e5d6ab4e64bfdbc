#include "backup/gzip.h"

#include <zlib.h>

#include <array>
#include <functional>
#include <limits>

namespace tolvara {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // 16 selects the gzip wrapper
constexpr std::size_t kChunk = 64 * 1024;

// Owns an inflate stream for its lifetime.
class Inflater {
 public:
  explicit Inflater(std::span<const std::uint8_t> input) {
    if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) throw GzipError("zlib inflate failed");
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() { inflateEnd(&stream_); }

  // Runs the whole member, handing each output piece to `sink`.
  void run(const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
    std::array<std::uint8_t, kChunk> buffer{};
    for (;;) {
      stream_.next_out = buffer.data();
      stream_.avail_out = static_cast<uInt>(buffer.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = buffer.size() - stream_.avail_out;
      if (produced > 0) sink(buffer.data(), produced);
      if (status == Z_STREAM_END) break;
      if (status == Z_OK) continue;
      if (status == Z_BUF_ERROR && produced > 0) continue;
      throw GzipError("The gzip stream is damaged or incomplete.");
    }
    if (stream_.avail_in != 0) throw GzipError("Unexpected data after the gzip stream.");
  }

 private:
  z_stream stream_{};
};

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

std::string gzipDecompress(std::span<const std::uint8_t> data, std::size_t maxSize) {
  if (data.size() > std::numeric_limits<uInt>::max()) throw GzipError("The gzip input is too big.");
  // A first pass only counts, so a small stream that would inflate beyond the bound is refused
  // without allocating the bound; the second pass fills a buffer of the exact size.
  std::size_t total = 0;
  Inflater(data).run([&](const std::uint8_t*, std::size_t size) {
    total += size;
    if (total > maxSize) throw GzipTooLarge("The gzip stream inflates beyond its bound.");
  });
  std::string out;
  out.reserve(total);
  Inflater(data).run([&](const std::uint8_t* bytes, std::size_t size) {
    out.append(reinterpret_cast<const char*>(bytes), size);
  });
  return out;
}

}  // namespace tolvara
