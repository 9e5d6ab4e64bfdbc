#include "audio/ogg_tag_reader.h"

#include <optional>

#include "audio/vorbis_comment_reader.h"

namespace tolvara {

std::vector<Bytes> oggFirstPackets(ByteReader file) {
  std::vector<Bytes> packets;
  Bytes building;
  std::optional<std::uint32_t> serial;
  std::int64_t pos = 0;
  while (file.remaining(pos) >= 27 && packets.size() < 2) {
    if (!file.hasAt(pos, "OggS")) break;
    const std::uint32_t pageSerial = file.u32le(pos + 14);
    const int segments = file.at(pos + 26);
    const std::int64_t table = pos + 27;
    std::int64_t dataLength = 0;
    for (int i = 0; i < segments; ++i) dataLength += file.at(table + i);
    if (!serial) serial = pageSerial;
    if (pageSerial == *serial) {
      std::int64_t data = table + segments;
      for (int i = 0; i < segments && packets.size() < 2; ++i) {
        const int lacing = file.at(table + i);
        const ByteSpan segment = file.slice(data, data + lacing).data();
        building.insert(building.end(), segment.begin(), segment.end());
        data += lacing;
        if (lacing < 255) {
          packets.push_back(std::move(building));
          building = Bytes();
        }
      }
    }
    pos = table + segments + dataLength;
  }
  if (packets.size() < 2 && !building.empty()) packets.push_back(std::move(building));
  return packets;
}

void readOggTags(ByteReader file, TagAccumulator& tags) {
  const std::vector<Bytes> packets = oggFirstPackets(file);
  if (packets.size() < 2) return;
  const ByteReader first(packets[0]);
  const ByteReader second(packets[1]);
  if (first.hasAt(0, "OpusHead") && second.hasAt(0, "OpusTags")) {
    readVorbisComments(second, 8, second.size(), tags);
  } else if (first.at(0) == 1 && first.hasAt(1, "vorbis") && second.at(0) == 3 &&
             second.hasAt(1, "vorbis")) {
    readVorbisComments(second, 7, second.size(), tags);
  } else if (first.at(0) == 0x7F && first.hasAt(1, "FLAC") && (second.at(0) & 0x7F) == 4) {
    readVorbisComments(second, 4, second.size(), tags);
  }
}

}  // namespace tolvara
