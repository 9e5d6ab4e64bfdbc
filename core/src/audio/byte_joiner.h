// Builds one new buffer from several byte runs in order, allocating its exact size once.
#pragma once

#include <initializer_list>

#include "audio/byte_reader.h"

namespace tolvara {

[[nodiscard]] Bytes joinBytes(std::initializer_list<ByteSpan> parts);

}  // namespace tolvara
