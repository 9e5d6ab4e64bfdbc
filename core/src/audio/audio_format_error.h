// The tag writer refuses a file whose structure it cannot rewrite without risk ("Fragmented
// MP4", "No moov box", "Cut-off box", "Bad box size", "Chunk offset out of range").
#pragma once

#include <stdexcept>

namespace tolvara {

class AudioFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolvara
