#include "util/zlib_inflate.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tolvara {
namespace {

constexpr int kZlibWindowBits = 15;
constexpr int kGzipWindowBits = 15 + 16;  // 16 selects the gzip wrapper

// Owns one inflate stream and ends it on every path.
class InflateStream {
 public:
  explicit InflateStream(InflateFormat format) {
    ok_ = inflateInit2(&stream_,
                       format == InflateFormat::gzip ? kGzipWindowBits : kZlibWindowBits) == Z_OK;
  }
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

// Gives the whole pages of [from, to) back to the system; they read as zeros after.
void givePagesBack(std::uint8_t* from, std::uint8_t* to) {
  static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from) + kPage - 1) / kPage * kPage;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) / kPage * kPage;
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

// Input read is given back once this much of it has gathered.
constexpr std::size_t kGiveBackStep = 1 << 20;

// `consumable` is the input itself when it may be given back as it is read.
template <typename Buffer>
InflateResult inflateInto(std::span<const std::uint8_t> input, InflateFormat format,
                          std::int64_t maxOutput, Buffer& out, std::uint8_t* consumable = nullptr) {
  InflateResult result;
  out.clear();
  if (maxOutput < 0) {
    result.status = InflateStatus::tooLarge;
    return result;
  }
  std::size_t givenBack = 0;
  if (consumable) {
    // Never moved while it grows, so a large output is never held twice; pages not yet written
    // cost nothing. Room for eight times the input covers text that compresses as JSON does
    // without reserving the whole bound for every small file.
    const std::size_t likely = std::max<std::size_t>(input.size() * 8, std::size_t(1) << 20);
    out.reserve(std::min(static_cast<std::size_t>(maxOutput) + 1, likely));
  }
  InflateStream owner(format);
  if (!owner.ok()) return result;
  z_stream& z = owner.get();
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
    out.resize(static_cast<std::size_t>(produced + room));
    z.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    out.resize(static_cast<std::size_t>(produced + room - z.avail_out));
    if (consumable) {
      // zlib keeps the window it looks back into itself: input it has read is never read again.
      const auto read = static_cast<std::size_t>(z.next_in - input.data());
      if (read - givenBack >= kGiveBackStep || status == Z_STREAM_END) {
        givePagesBack(consumable + givenBack, consumable + read);
        givenBack = read;
      }
    }
    result.produced = static_cast<std::int64_t>(out.size());
    if (result.produced > maxOutput) {
      result.status = InflateStatus::tooLarge;
      out = Buffer();
      return result;
    }
    if (status == Z_STREAM_END) {
      if (!consumable) out.shrink_to_fit();
      result.status = InflateStatus::complete;
      result.unusedInput = z.avail_in + (input.size() - consumed);
      return result;
    }
    if (status != Z_OK || (z.avail_in == 0 && consumed >= input.size() && z.avail_out != 0)) {
      out = Buffer();
      return result;
    }
  }
}

}  // namespace

InflateResult inflateBounded(std::span<const std::uint8_t> input, InflateFormat format,
                             std::int64_t maxOutput, std::vector<std::uint8_t>& out) {
  return inflateInto(input, format, maxOutput, out);
}

InflateResult inflateBounded(std::span<const std::uint8_t> input, InflateFormat format,
                             std::int64_t maxOutput, std::string& out) {
  return inflateInto(input, format, maxOutput, out);
}

InflateResult inflateConsuming(std::span<std::uint8_t> input, InflateFormat format,
                               std::int64_t maxOutput, std::string& out) {
  return inflateInto(std::span<const std::uint8_t>(input), format, maxOutput, out, input.data());
}

}  // namespace tolvara
