#include "contract_network.h"

#include <zlib.h>

namespace tolvara::contract {
namespace {

std::vector<ContractNetwork>& table() {
  static std::vector<ContractNetwork> networks;
  return networks;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void appendChunk(std::string& out, const std::string& type, const std::string& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = type + data;
  out += typed;
  appendBigEndian(
      out, static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                              static_cast<uInt>(typed.size()))));
}

// A white RGB picture as a PNG, for fakes that read what they were sent.
std::string whitePng(std::uint32_t width, std::uint32_t height) {
  std::string header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  std::string rows;
  for (std::uint32_t y = 0; y < height; ++y) rows += '\0' + std::string(3 * width, '\xff');
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  ::compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()));
  packed.resize(packedSize);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", "");
  return png;
}

}  // namespace

MediaAttachment ContractCase::file(const std::string& id, const std::string& mimeType,
                                   std::size_t size, const std::string& fileName) const {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  folder.write(id, bytes);
  return MediaAttachment{.id = id,
                         .path = (folder / id).string(),
                         .mimeType = mimeType,
                         .sizeBytes = static_cast<std::int64_t>(size),
                         .fileName = fileName};
}

MediaAttachment ContractCase::png(const std::string& id, std::uint32_t width,
                                  std::uint32_t height) const {
  const std::string bytes = whitePng(width, height);
  folder.write(id, bytes);
  return MediaAttachment{.id = id,
                         .path = (folder / id).string(),
                         .mimeType = "image/png",
                         .sizeBytes = static_cast<std::int64_t>(bytes.size()),
                         .width = width,
                         .height = height,
                         .altText = "A white picture",
                         .fileName = id + ".png"};
}

std::unique_ptr<AdapterContext> ContractCase::context() const {
  HttpSettings http{.logger = Logger("contract-setup")};
  http.clock = clock.clock();
  return std::make_unique<AdapterContext>(
      nullptr, TolvaraHttp(http), nullptr, nullptr, nullptr,
      AdapterContextOptions{.clock = clock.clock(), .log = Logger("contract-setup")});
}

std::function<void(std::chrono::microseconds)> ContractCase::sleeper() const {
  return [&moved = clock](std::chrono::microseconds wait) { moved.advance(wait); };
}

const std::vector<ContractNetwork>& contractNetworks() {
  return table();
}

ContractRegistrar::ContractRegistrar(std::vector<ContractNetwork> networks) {
  for (auto& network : networks) table().push_back(std::move(network));
}

}  // namespace tolvara::contract
