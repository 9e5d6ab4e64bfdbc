#include "audio/byte_joiner.h"

namespace tolvara {

Bytes joinBytes(std::initializer_list<ByteSpan> parts) {
  std::size_t total = 0;
  for (const ByteSpan part : parts) total += part.size();
  Bytes out;
  out.reserve(total);
  for (const ByteSpan part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace tolvara
