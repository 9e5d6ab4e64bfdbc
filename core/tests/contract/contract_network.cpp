#include "contract_network.h"

namespace tolvara::contract {
namespace {

std::vector<ContractNetwork>& table() {
  static std::vector<ContractNetwork> networks;
  return networks;
}

// A red pixel as a PNG, for fakes that look at what they were sent.
constexpr char kPixel[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
    "\x42\x60\x82";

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

MediaAttachment ContractCase::png(const std::string& id) const {
  const std::string bytes(kPixel, sizeof kPixel - 1);
  folder.write(id, bytes);
  return MediaAttachment{.id = id,
                         .path = (folder / id).string(),
                         .mimeType = "image/png",
                         .sizeBytes = static_cast<std::int64_t>(bytes.size()),
                         .width = 1,
                         .height = 1,
                         .altText = "A red pixel",
                         .fileName = id + ".png"};
}

std::unique_ptr<AdapterContext> ContractCase::context() const {
  HttpSettings http{.logger = Logger("contract-setup")};
  http.clock = clock.clock();
  return std::make_unique<AdapterContext>(
      nullptr, TolvaraHttp(http), nullptr, nullptr, nullptr,
      AdapterContextOptions{.clock = clock.clock(), .log = Logger("contract-setup")});
}

const std::vector<ContractNetwork>& contractNetworks() {
  return table();
}

ContractRegistrar::ContractRegistrar(std::vector<ContractNetwork> networks) {
  for (auto& network : networks) table().push_back(std::move(network));
}

}  // namespace tolvara::contract
