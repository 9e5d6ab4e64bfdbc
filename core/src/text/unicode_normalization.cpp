#include "text/unicode_normalization.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace tolvara {

namespace {

const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU NFC normaliser");
  return *nfc;
}

// Most typed text is already composed; the quick check spares the normalisation.
bool isComposed(const icu::Normalizer2& nfc, std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
  const int32_t done = nfc.spanQuickCheckYes(input, status);
  return U_SUCCESS(status) && done == input.length();
}

}  // namespace

bool isNfc(std::u16string_view text) {
  const icu::Normalizer2& nfc = nfcNormalizer();
  if (isComposed(nfc, text)) return true;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
  const bool normalized = nfc.isNormalized(input, status);
  return U_SUCCESS(status) && normalized;
}

bool nfcBoundaryBefore(char32_t c) {
  return nfcNormalizer().hasBoundaryBefore(static_cast<UChar32>(c));
}

std::u16string normalizeNfc(std::u16string&& text) {
  if (isComposed(nfcNormalizer(), text)) return std::move(text);
  return normalizeNfc(std::u16string_view(text));
}

std::u16string normalizeNfc(std::u16string_view text) {
  const icu::Normalizer2* nfc = &nfcNormalizer();
  if (isComposed(*nfc, text)) return std::u16string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
  const icu::UnicodeString out = nfc->normalize(input, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU NFC normalisation");
  return std::u16string(reinterpret_cast<const char16_t*>(out.getBuffer()),
                        static_cast<size_t>(out.length()));
}

}  // namespace tolvara
