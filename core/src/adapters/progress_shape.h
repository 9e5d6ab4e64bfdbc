// The work a target is expected to do, told before it starts: how the network behaves, which
// files go up and how large they are, and how many remote items are created. The run plan and
// the progress figures are built from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/media_attachment.h"
#include "util/enum_names.h"

namespace tolvara {

struct PostVariant;

enum class ProgressFamily {
  direct,
  waitNoNumber,
  waitReported,
  pullFromUrl,
  wholeFile,
  opaque,
  textOnly
};

template <>
struct EnumTraits<ProgressFamily> {
  static constexpr std::array<std::string_view, 7> names{
      "direct", "waitNoNumber", "waitReported", "pullFromUrl", "wholeFile", "opaque", "textOnly"};
};

// "<id>", or "<placement>:<id>" when a placement is given; "*" stands for an upload that
// carries all files at once.
[[nodiscard]] std::string progressSlotKey(const MediaAttachment& media,
                                          const std::optional<std::string>& placement = {});
inline constexpr std::string_view kAllFilesSlot = "*";

struct ProgressSlot {
  std::string key{};
  std::int64_t bytes = 0;  // planned size

  bool operator==(const ProgressSlot&) const = default;

  [[nodiscard]] static ProgressSlot of(const MediaAttachment& media,
                                       const std::optional<std::string>& placement = {});
};

struct ProgressShape {
  ProgressFamily family = ProgressFamily::textOnly;
  std::vector<ProgressSlot> slots{};
  std::int64_t steps = 1;          // remote items to create
  std::int64_t startingSteps = 0;  // items an earlier attempt already created
  bool interleaved = false;        // uploads and creates alternate

  bool operator==(const ProgressShape&) const = default;

  // Slots for the media of every part still to post (first use wins), steps = parts unless
  // given, starting steps = parts already posted.
  [[nodiscard]] static ProgressShape forVariant(const PostVariant& variant, ProgressFamily family,
                                                bool interleaved = false,
                                                std::optional<std::int64_t> steps = {});

  // opaque stays opaque; a shape without slots is textOnly.
  [[nodiscard]] ProgressFamily effectiveFamily() const;
  [[nodiscard]] std::int64_t plannedBytes() const;
  // This shape, then a second stage of work (a series part).
  [[nodiscard]] ProgressShape followedBy(const ProgressShape& other) const;
};

}  // namespace tolvara
