// The caret-keeping edit of a passphrase text field: while the input is code-shaped the field
// shows it formatted in groups of four, but keeps what the user actually typed. Texts and caret
// are in UTF-16 code units, as the text field holds them.
#pragma once

#include <optional>
#include <string>

namespace tolvara {

struct PassphraseFieldEdit {
  std::u16string typed;  // the user's input without display formatting
  std::u16string text;   // what the field shows
  int caret = 0;         // caret offset in `text`, UTF-16 code units

  bool operator==(const PassphraseFieldEdit&) const = default;
  // "PassphraseFieldEdit(typed: …, text: …, caret: …)", UTF-8.
  std::string toString() const;
};

// The field showed `oldText` for the raw input `typed`; the platform proposes `newText` with
// the collapsed caret at `caret` (nothing while a range is selected).
[[nodiscard]] PassphraseFieldEdit editPassphraseField(std::optional<int> caret,
                                                      std::u16string_view newText,
                                                      std::u16string_view oldText,
                                                      std::u16string_view typed);

}  // namespace tolvara
