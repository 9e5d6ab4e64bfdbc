#include "util/zlib_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace tolvara {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflateAs(InflateFormat format, const std::string& text) {
  z_stream z{};
  const int windowBits = format == InflateFormat::gzip ? 15 + 16 : 15;
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(text.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(ZlibInflate, BothFormatsUnderTheCallersBound) {
  const std::string text(300'000, 'x');  // more than one growth step of output
  struct Case {
    const char* name;
    InflateFormat format;
    std::int64_t bound;
    int cut;       // bytes cut off the end of the stream
    int trailing;  // bytes added after it
    InflateStatus status;
  };
  const auto size = static_cast<std::int64_t>(text.size());
  const Case cases[] = {
      {"zlib whole", InflateFormat::zlib, size, 0, 0, InflateStatus::complete},
      {"gzip whole", InflateFormat::gzip, size, 0, 0, InflateStatus::complete},
      {"zlib one byte over", InflateFormat::zlib, size - 1, 0, 0, InflateStatus::tooLarge},
      {"gzip one byte over", InflateFormat::gzip, size - 1, 0, 0, InflateStatus::tooLarge},
      {"zlib cut short", InflateFormat::zlib, size, 4, 0, InflateStatus::damaged},
      {"gzip cut short", InflateFormat::gzip, size, 4, 0, InflateStatus::damaged},
      {"gzip trailing bytes", InflateFormat::gzip, size, 0, 3, InflateStatus::complete},
      {"negative bound", InflateFormat::zlib, -1, 0, 0, InflateStatus::tooLarge},
  };
  for (const Case& c : cases) {
    Bytes stream = deflateAs(c.format, text);
    stream.resize(stream.size() - static_cast<std::size_t>(c.cut));
    stream.insert(stream.end(), static_cast<std::size_t>(c.trailing), 0);
    std::string out = "old";
    const InflateResult result = inflateBounded(stream, c.format, c.bound, out);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.unusedInput, static_cast<std::size_t>(c.trailing)) << c.name;
    if (c.status == InflateStatus::complete) {
      EXPECT_EQ(out, text) << c.name;
      EXPECT_EQ(result.produced, size) << c.name;
    } else {
      EXPECT_TRUE(out.empty()) << c.name;
    }
  }
}

TEST(ZlibInflate, WrongFormatAndEmptyStreams) {
  Bytes out;
  EXPECT_EQ(
      inflateBounded(deflateAs(InflateFormat::gzip, "hello"), InflateFormat::zlib, 100, out).status,
      InflateStatus::damaged);
  EXPECT_EQ(inflateBounded(Bytes{}, InflateFormat::zlib, 100, out).status, InflateStatus::damaged);
  const InflateResult empty =
      inflateBounded(deflateAs(InflateFormat::gzip, ""), InflateFormat::gzip, 0, out);
  EXPECT_EQ(empty.status, InflateStatus::complete);
  EXPECT_TRUE(out.empty());
}

// A stream of zeros that inflates far beyond its bound stops at the bound, and says how much it
// produced so that a caller with a budget can count the work.
TEST(ZlibInflate, ABombStopsJustPastTheBound) {
  const Bytes bomb = deflateAs(InflateFormat::zlib, std::string(10'000'000, '\0'));
  Bytes out;
  const InflateResult result = inflateBounded(bomb, InflateFormat::zlib, 100'000, out);
  EXPECT_EQ(result.status, InflateStatus::tooLarge);
  EXPECT_EQ(result.produced, 100'001);
}

}  // namespace
}  // namespace tolvara
