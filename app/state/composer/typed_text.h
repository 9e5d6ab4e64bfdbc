// Text enters the post being written without C0 control characters other than tab, line feed
// and carriage return (the rule of util/control_characters.h), whether typed, pasted, opened from
// a stored post or a draft, or imported. These are its Qt-side twin and its sweep over the
// composer's state.
#pragma once

#include <QString>

#include "state/composer/composer_state.h"

namespace tolvara {

[[nodiscard]] bool holdsControlCharacters(const QString& text);
[[nodiscard]] QString withoutControlCharacters(const QString& text);

// The state with those characters taken out of every text the user wrote: the post's text and
// thread parts, title, link, content warning, tags, media descriptions, the per-network versions,
// the poll and the article.
[[nodiscard]] ComposerState withoutControlCharacters(ComposerState state);

}  // namespace tolvara
