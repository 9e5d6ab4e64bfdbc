#include "audio/flac_tag_reader.h"

#include <algorithm>

#include "audio/tag_text.h"
#include "audio/vorbis_comment_reader.h"

namespace tolvara {

void readFlacMetadata(ByteReader file, std::int64_t start, TagAccumulator& tags) {
  std::int64_t pos = start;
  for (int block = 0; block < kFlacMaxBlocks && file.remaining(pos) >= 4; ++block) {
    const std::uint8_t header = file.at(pos);
    const int type = header & 0x7F;
    const std::int64_t dataStart = pos + 4;
    const std::int64_t dataEnd = dataStart + file.u24be(pos + 1);
    if (type == 4) guarded([&] { readVorbisComments(file, dataStart, dataEnd, tags); });
    if (type == 6) guarded([&] { readFlacPicture(file, dataStart, dataEnd, tags); });
    if (type == 127 || (header & 0x80)) break;
    pos = dataEnd;
  }
}

void readFlacPicture(ByteReader bytes, std::int64_t start, std::int64_t end, TagAccumulator& tags) {
  end = std::min(end, bytes.size());
  const std::uint32_t pictureType = bytes.u32be(start);
  const std::int64_t mimeLength = bytes.u32be(start + 4);
  std::int64_t p = start + 8;
  if (mimeLength > end - p) return;
  const std::string mime = latin1ToUtf8(bytes.slice(p, p + mimeLength));
  p += mimeLength;
  p += 4 + static_cast<std::int64_t>(bytes.u32be(p));
  if (p > end) return;
  const std::int64_t dataLength = bytes.u32be(p + 16);
  const std::int64_t dataStart = p + 20;
  if (dataLength == 0 || dataStart >= end) return;
  // The picture ends with its structure: it never takes bytes of the blocks after it.
  tags.offerCover(bytes.slice(dataStart, std::min(dataStart + dataLength, end)), mime,
                  pictureType > 0xFF ? 0xFF : static_cast<int>(pictureType));
}

}  // namespace tolvara
