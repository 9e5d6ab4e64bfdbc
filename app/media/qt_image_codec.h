// The picture operations the core's sound-cover code asks for, done by Qt's image codecs, so a
// sound file's cover can be checked, shrunk and re-encoded before it is written into the file.
#pragma once

#include <memory>

#include "audio/image_codec.h"

namespace tolvara {

// Safe to use from any thread.
[[nodiscard]] std::shared_ptr<const ImageCodec> qtImageCodec();

}  // namespace tolvara
