#include "adapters/nostr/nip19.h"

#include <array>

#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::string_view kBech32Charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t kBech32MaxLength = 90;

// A bech32 text the decoder refuses; its text says why.
class Bech32Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::uint32_t bech32Polymod(const std::vector<int>& values) {
  constexpr std::array<std::uint32_t, 5> generator{0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd,
                                                   0x2a1462b3};
  std::uint32_t check = 1;
  for (const int value : values) {
    const std::uint32_t top = check >> 25;
    check = ((check & 0x1ffffff) << 5) ^ static_cast<std::uint32_t>(value);
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) check ^= generator[static_cast<std::size_t>(i)];
    }
  }
  return check;
}

std::vector<int> expandPrefix(std::string_view prefix) {
  std::vector<int> out;
  for (const char c : prefix) out.push_back(static_cast<unsigned char>(c) >> 5);
  out.push_back(0);
  for (const char c : prefix) out.push_back(static_cast<unsigned char>(c) & 31);
  return out;
}

std::string bech32Encode(std::string_view prefix, const std::vector<int>& data) {
  std::vector<int> values = expandPrefix(prefix);
  values.insert(values.end(), data.begin(), data.end());
  values.insert(values.end(), 6, 0);
  const std::uint32_t mod = bech32Polymod(values) ^ 1;
  std::string out(prefix);
  out += '1';
  for (const int value : data) out += kBech32Charset[static_cast<std::size_t>(value)];
  for (int i = 0; i < 6; ++i) out += kBech32Charset[(mod >> (5 * (5 - i))) & 31];
  return out;
}

std::pair<std::string, std::vector<int>> bech32Decode(std::string_view text) {
  if (text.size() > kBech32MaxLength) throw Bech32Error("longer than 90 characters");
  bool lower = false;
  bool upper = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 33 || byte > 126) throw Bech32Error("invalid character");
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  if (lower && upper) throw Bech32Error("mixed case");
  const std::string folded = asciiLower(text);
  const std::size_t separator = folded.rfind('1');
  if (separator == std::string::npos || separator == 0) throw Bech32Error("missing prefix");
  if (separator + 7 > folded.size()) throw Bech32Error("too short checksum");
  const std::string prefix = folded.substr(0, separator);
  std::vector<int> data;
  for (std::size_t i = separator + 1; i < folded.size(); ++i) {
    const std::size_t value = kBech32Charset.find(folded[i]);
    if (value == std::string_view::npos) throw Bech32Error("invalid character");
    data.push_back(static_cast<int>(value));
  }
  std::vector<int> values = expandPrefix(prefix);
  values.insert(values.end(), data.begin(), data.end());
  if (bech32Polymod(values) != 1) throw Bech32Error("invalid checksum");
  data.resize(data.size() - 6);
  return {prefix, data};
}

}  // namespace

std::vector<int> convertBits(const std::vector<int>& data, int fromBits, int toBits, bool pad) {
  int accumulator = 0;
  int bits = 0;
  const int maxValue = (1 << toBits) - 1;
  const int maxAccumulator = (1 << (fromBits + toBits - 1)) - 1;
  std::vector<int> out;
  for (const int value : data) {
    if (value < 0 || (value >> fromBits) != 0) {
      throw NostrFormatError("Invalid data for bit conversion");
    }
    accumulator = ((accumulator << fromBits) | value) & maxAccumulator;
    bits += fromBits;
    while (bits >= toBits) {
      bits -= toBits;
      out.push_back((accumulator >> bits) & maxValue);
    }
  }
  if (pad) {
    if (bits > 0) out.push_back((accumulator << (toBits - bits)) & maxValue);
  } else if (bits >= fromBits || ((accumulator << (toBits - bits)) & maxValue) != 0) {
    throw NostrFormatError("Invalid padding in bech32 data");
  }
  return out;
}

std::vector<std::uint8_t> hexDecode(std::string_view hex) {
  if (hex.size() % 2 != 0) throw NostrFormatError("Odd-length hex");
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw NostrFormatError("Invalid hex digit");
  };
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return out;
}

std::string hexEncode(const std::vector<std::uint8_t>& bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

std::string Nip19::encode(std::string_view prefix, std::string_view hex) {
  const std::vector<std::uint8_t> bytes = hexDecode(hex);
  if (bytes.size() != 32) {
    throw NostrFormatError("NIP-19 " + std::string(prefix) + " must encode 32 bytes");
  }
  return bech32Encode(prefix,
                      convertBits(std::vector<int>(bytes.begin(), bytes.end()), 8, 5, true));
}

std::pair<std::string, std::string> Nip19::decode(std::string_view text) {
  try {
    const auto [prefix, data] = bech32Decode(trimSpace(text));
    const std::vector<int> bytes = convertBits(data, 5, 8, false);
    if (bytes.size() != 32) throw NostrFormatError("A bech32 key must encode exactly 32 bytes.");
    return {hexEncode(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), prefix};
  } catch (const Bech32Error& error) {
    throw NostrFormatError(std::string("Not a valid bech32 key (") + error.what() + ").");
  }
}

}  // namespace tolvara
