#include "backup/passphrase_field.h"

#include <algorithm>
#include <vector>

#include "backup/passphrase_code.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

std::size_t nonSeparatorsBefore(std::u16string_view text, std::size_t end) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.begin() + end, [](char16_t c) { return !isPassphraseSeparator(c); }));
}

std::size_t commonSuffix(std::u16string_view a, std::u16string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

std::size_t commonPrefix(std::u16string_view a, std::u16string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

std::string PassphraseFieldEdit::toString() const {
  return "PassphraseFieldEdit(typed: " + toUtf8(typed) + ", text: " + toUtf8(text) +
         ", caret: " + std::to_string(caret) + ")";
}

PassphraseFieldEdit editPassphraseField(std::optional<int> caret, std::u16string_view newText,
                                        std::u16string_view oldText, std::u16string_view typed) {
  const bool mapped = oldText != typed && oldText == formatPassphraseCode(typed);
  const std::u16string_view rawBase = mapped ? typed : oldText;

  // The unchanged tail: from the caret when it is a usable hint, else the common suffix.
  std::size_t s = 0;
  if (caret && *caret >= 0 && static_cast<std::size_t>(*caret) <= newText.size() &&
      newText.size() - static_cast<std::size_t>(*caret) <= oldText.size() &&
      oldText.ends_with(newText.substr(static_cast<std::size_t>(*caret)))) {
    s = newText.size() - static_cast<std::size_t>(*caret);
  } else {
    s = commonSuffix(oldText, newText);
  }
  const std::size_t p =
      commonPrefix(oldText.substr(0, oldText.size() - s), newText.substr(0, newText.size() - s));
  const std::u16string_view inserted = newText.substr(p, newText.size() - s - p);
  const std::size_t e = oldText.size() - s;

  std::size_t start = p;
  std::size_t end = e;
  if (mapped) {
    std::vector<std::size_t> positions;  // of the code characters in `typed`
    for (std::size_t i = 0; i < typed.size(); ++i) {
      if (!isPassphraseSeparator(typed[i])) positions.push_back(i);
    }
    const std::size_t n = positions.size();
    const std::size_t a = nonSeparatorsBefore(oldText, p);
    const std::size_t b = nonSeparatorsBefore(oldText, e);
    auto positionOr = [&](std::size_t index) {
      return index < n ? positions[index] : typed.size();
    };
    if (a == b && inserted.empty() && e > p) {
      // Only a shown hyphen was deleted: take the character before it instead.
      if (a == 0) return {std::u16string(typed), std::u16string(oldText), static_cast<int>(p)};
      start = positions[a - 1];
      end = positionOr(a);
    } else if (b > a) {
      start = a == 0 ? 0 : positions[a];
      end = b < n ? positions[b - 1] + 1 : typed.size();
    } else {
      start = end = positionOr(a);
    }
  }

  std::u16string raw(rawBase.substr(0, start));
  raw.append(inserted);
  raw.append(rawBase.substr(end));
  const std::size_t rawCaret = start + inserted.size();

  if (!isCodeShaped(std::u16string_view(raw))) {
    return {raw, raw, static_cast<int>(rawCaret)};
  }
  const std::size_t k = nonSeparatorsBefore(raw, rawCaret);
  const std::size_t shownCaret = k == 0 ? 0 : k + (k - 1) / 4;
  std::u16string shown = formatPassphraseCode(std::u16string_view(raw));
  return {std::move(raw), std::move(shown), static_cast<int>(shownCaret)};
}

}  // namespace tolvara
