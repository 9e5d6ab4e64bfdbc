// NIP-19 texts ("npub1...", "nsec1...", "note1..."): bech32 (BIP-173, not bech32m) over 32-byte
// values, and the hexadecimal and bit-regrouping helpers they need.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvara {

// A key, id or bech32 text that cannot be read; the message is one for the user.
class NostrFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Nip19 {
  // Throws NostrFormatError when `hex` is not 32 bytes.
  [[nodiscard]] static std::string encode(std::string_view prefix, std::string_view hex);
  // The payload as lowercase hex and the prefix. Throws NostrFormatError.
  [[nodiscard]] static std::pair<std::string, std::string> decode(std::string_view text);
};

// BIP-173 regrouping of `fromBits`-wide values into `toBits`-wide ones.
[[nodiscard]] std::vector<int> convertBits(const std::vector<int>& data, int fromBits, int toBits,
                                           bool pad);
[[nodiscard]] std::vector<std::uint8_t> hexDecode(std::string_view hex);
[[nodiscard]] std::string hexEncode(const std::vector<std::uint8_t>& bytes);

}  // namespace tolvara
