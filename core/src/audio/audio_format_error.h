// The failure of the sound-tag writer when a file's structure cannot be rewritten safely
// ("Fragmented MP4", "No moov box", "Cut-off box", "Bad box size", "Chunk offset out of range").
#pragma once

#include <stdexcept>

namespace tolvara {

class AudioFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolvara
