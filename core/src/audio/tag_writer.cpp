#include "audio/tag_writer.h"

#include "audio/id3_tag_writer.h"
#include "audio/mp4_tag_writer.h"

namespace tolvara {

std::optional<Bytes> embedAudioTags(ByteSpan file, std::string_view mimeType, const AudioTags& tags,
                                    std::optional<ByteSpan> cover,
                                    const CoverPreparer& prepareCover) noexcept {
  try {
    if (mimeType != "audio/mpeg" && mimeType != "audio/mp4") return std::nullopt;
    std::optional<PreparedCover> prepared;
    if (cover && !cover->empty() && prepareCover) prepared = prepareCover(*cover);
    std::optional<ByteSpan> picture;
    std::optional<std::string_view> pictureMime;
    if (prepared) {
      picture = ByteSpan(prepared->bytes);
      pictureMime = prepared->mimeType;
    }
    if (mimeType == "audio/mpeg") return embedId3v24Tag(file, tags, picture, pictureMime);
    return embedMp4Metadata(file, tags, picture, pictureMime);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tolvara
