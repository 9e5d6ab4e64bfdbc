#include "audio/zlib_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tolvara {
namespace {

// Owns one inflate stream and ends it on every path.
class InflateStream {
 public:
  InflateStream() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~InflateStream() {
    if (ok_) inflateEnd(&stream_);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

constexpr std::int64_t kGrowStep = 64 * 1024;

}  // namespace

InflateResult inflateZlib(ByteSpan input, std::int64_t maxOutput) {
  InflateResult result;
  if (maxOutput < 0) return result;
  InflateStream owner;
  if (!owner.ok()) return result;
  z_stream& z = owner.get();
  Bytes out;
  std::size_t consumed = 0;
  constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();
  for (;;) {
    if (z.avail_in == 0 && consumed < input.size()) {
      const std::size_t chunk = std::min(kMaxChunk, input.size() - consumed);
      // zlib never writes through next_in; the cast only meets its C signature.
      z.next_in = const_cast<Bytef*>(input.data() + consumed);
      z.avail_in = static_cast<uInt>(chunk);
      consumed += chunk;
    }
    const auto produced = static_cast<std::int64_t>(out.size());
    // One byte beyond the limit is room to notice a stream that goes past it.
    const std::int64_t room = std::min(kGrowStep, maxOutput + 1 - produced);
    if (room <= 0) return result;
    out.resize(static_cast<std::size_t>(produced + room));
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    out.resize(static_cast<std::size_t>(produced + room - z.avail_out));
    result.produced = static_cast<std::int64_t>(out.size());
    if (result.produced > maxOutput) return result;
    if (status == Z_STREAM_END) {
      out.shrink_to_fit();
      result.bytes = std::move(out);
      return result;
    }
    if (status != Z_OK) return result;
    if (z.avail_in == 0 && consumed >= input.size() && z.avail_out != 0) return result;
  }
}

}  // namespace tolvara
