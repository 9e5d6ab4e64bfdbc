#include "text/unicode_normalization.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace tolvara {

std::u16string normalizeNfc(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU NFC normaliser");
  const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
  // Most typed text is already composed; the quick check avoids a copy.
  const int32_t done = nfc->spanQuickCheckYes(input, status);
  if (U_SUCCESS(status) && done == input.length()) return std::u16string(text);
  status = U_ZERO_ERROR;
  const icu::UnicodeString out = nfc->normalize(input, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU NFC normalisation");
  return std::u16string(reinterpret_cast<const char16_t*>(out.getBuffer()),
                        static_cast<size_t>(out.length()));
}

}  // namespace tolvara
