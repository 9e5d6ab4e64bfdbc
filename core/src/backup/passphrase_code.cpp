#include "backup/passphrase_code.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "util/secure_random.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

char16_t upperUnit(char16_t unit) {
  return static_cast<char16_t>(u_toupper(unit));
}

std::u16string compact(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (!isPassphraseSeparator(unit)) out.push_back(unit);
  }
  return out;
}

}  // namespace

bool isPassphraseSeparator(char16_t unit) {
  // "-", the Unicode hyphens and dashes U+2010–2015, the minus sign, and ECMAScript's \s.
  if (unit == u'-' || (unit >= 0x2010 && unit <= 0x2015) || unit == 0x2212) return true;
  if ((unit >= 0x0009 && unit <= 0x000D) || unit == 0x0020 || unit == 0x00A0 || unit == 0x1680 ||
      (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
      unit == 0x205F || unit == 0x3000 || unit == 0xFEFF) {
    return true;
  }
  return false;
}

bool isPassphraseCodeCharacter(char16_t unit) {
  const char16_t upper = upperUnit(unit);
  return upper < 0x80 && kPassphraseAlphabet.find(static_cast<char>(upper)) != std::string::npos;
}

std::string generatePassphrase() {
  std::string out;
  out.reserve(kPassphraseCodeLength + kPassphraseCodeLength / 4 - 1);
  for (std::size_t i = 0; i < kPassphraseCodeLength; ++i) {
    if (i > 0 && i % 4 == 0) out.push_back('-');
    out.push_back(kPassphraseAlphabet[secureRandomBelow(kPassphraseAlphabet.size())]);
  }
  return out;
}

bool isCodeShaped(std::u16string_view text) {
  const std::u16string compacted = compact(text);
  if (compacted.empty() || compacted.size() > kPassphraseCodeLength) return false;
  for (char16_t unit : compacted) {
    if (!isPassphraseCodeCharacter(unit)) return false;
  }
  return true;
}

bool isCodeShaped(std::string_view text) {
  return isCodeShaped(toUtf16(text));
}

std::u16string formatPassphraseCode(std::u16string_view text) {
  if (!isCodeShaped(text)) return std::u16string(text);
  const std::u16string compacted = compact(text);
  std::u16string out;
  for (std::size_t i = 0; i < compacted.size(); ++i) {
    if (i > 0 && i % 4 == 0) out.push_back(u'-');
    out.push_back(upperUnit(compacted[i]));
  }
  return out;
}

std::string formatPassphraseCode(std::string_view text) {
  if (!isCodeShaped(text)) return std::string(text);
  return toUtf8(formatPassphraseCode(toUtf16(text)));
}

PassphraseStrength passphraseStrength(std::string_view passphrase) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation is not available.");
  const icu::UnicodeString normalised =
      nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                         passphrase.data(), static_cast<std::int32_t>(passphrase.size()))),
                     status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation failed.");
  const std::int32_t codePoints = normalised.countChar32();
  if (codePoints < 10) return PassphraseStrength::tooShort;
  if (codePoints < 14) return PassphraseStrength::weak;
  return PassphraseStrength::ok;
}

}  // namespace tolvara
