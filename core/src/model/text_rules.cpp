#include "model/text_rules.h"

namespace tolvara {

TextRules TextRules::copyWith(const Changes& changes) const {
  TextRules out = *this;
  if (changes.maxLength) out.maxLength = changes.maxLength;
  if (changes.note) out.note = changes.note;
  return out;
}

}  // namespace tolvara
