// The tag writer on whatever file a user attached: the first byte picks the MIME type, the
// tags and whether a cover goes in; the rest is the file. The writer either refuses or writes
// a file from which the reader gets back exactly the tags and the cover it wrote.
#include <cstdint>

#include "audio/tag_reader.h"
#include "audio/tag_writer.h"
#include "fuzz_check.h"
#include "util/json.h"

namespace {

using namespace tolvara;

const AudioTags kFullTags{.title = "Title \xC5\x81",
                          .artist = "Artist",
                          .album = "Album \xC3\xB6",
                          .albumArtist = "Band",
                          .year = 2021,
                          .date = "2021-07-15",
                          .genre = "Jazz",
                          .trackNumber = 3,
                          .trackTotal = 12,
                          .discNumber = 2,
                          .composer = "Composer",
                          .comment = "A comment",
                          .lyrics = "Line one\nLine two"};
const AudioTags kTitleOnly{.title = "Only a title"};

// The smallest PNG: its signature and an IHDR chunk are all the writer looks at.
const Bytes kCover = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00,
                      0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                      0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89};

std::optional<PreparedCover> passCover(ByteSpan cover) {
  return PreparedCover{Bytes(cover.begin(), cover.end()), "image/png"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const ByteSpan file(data + 1, size - 1);
  const std::string_view mimeType = (choice & 1) ? "audio/mp4" : "audio/mpeg";
  const AudioTags& tags = (choice & 2) ? kTitleOnly : kFullTags;
  const bool withCover = (choice & 4) != 0;

  const std::optional<Bytes> written = embedAudioTags(
      file, mimeType, tags, withCover ? std::optional<ByteSpan>(ByteSpan(kCover)) : std::nullopt,
      passCover);
  if (!written) return 0;

  const AudioTagExtraction back = readAudioTags(*written);
  if (!(back.tags == tags))
    std::fprintf(stderr, "read back: %s\n", back.tags.toJson().dump().c_str());
  if (&tags == &kFullTags) {
    FUZZ_CHECK(back.tags == tags);
  } else {
    // Fields the post leaves empty may still come from tags the writer keeps (an ID3v1 tag).
    FUZZ_CHECK(back.tags.title == tags.title);
  }
  if (withCover) {
    FUZZ_CHECK(back.cover == kCover);
  }
  return 0;
}
