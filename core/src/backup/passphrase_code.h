// Passphrase codes: the generated 120-bit code, how code-shaped text is recognised and shown
// in groups of four, and how a chosen passphrase is rated.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

// 32 symbols (5 bits each) with I, O, 0 and 1 left out so nobody misreads a written-down code.
inline constexpr std::string_view kPassphraseAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kPassphraseCodeLength = 24;

enum class PassphraseStrength { tooShort, weak, ok };

template <>
struct EnumTraits<PassphraseStrength> {
  static constexpr std::array<std::string_view, 3> names{"tooShort", "weak", "ok"};
};

// "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX" from the code alphabet.
[[nodiscard]] std::string generatePassphrase();

// Non-empty, at most 24 code characters once separators are removed, nothing else.
[[nodiscard]] bool isCodeShaped(std::string_view text);
[[nodiscard]] bool isCodeShaped(std::u16string_view text);

// Code-shaped text in upper case, in groups of four joined by "-"; other text unchanged.
[[nodiscard]] std::string formatPassphraseCode(std::string_view text);
[[nodiscard]] std::u16string formatPassphraseCode(std::u16string_view text);

// Counted in NFC code points: < 10 tooShort, < 14 weak.
[[nodiscard]] PassphraseStrength passphraseStrength(std::string_view passphrase);

// Separator and code-character tests on one UTF-16 code unit, shared with the field editor.
[[nodiscard]] bool isPassphraseSeparator(char16_t unit);
[[nodiscard]] bool isPassphraseCodeCharacter(char16_t unit);

}  // namespace tolvara
