// Emoji in pictures made from post text: drawn in the emoji font, checked offscreen for how this
// device draws them, left out of pictures when it cannot draw them at all, and warned about once
// per emoji and use. The post's own text is never changed.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "media/picture_text_style.h"

namespace tolvara {

// `whole`: one colour emoji; `parts`: drawn in pieces, or without colour where colour is normal;
// `missing`: not drawn.
enum class EmojiDraw { whole, parts, missing };

// Process-wide knowledge of this device's emoji, kept for the life of the application. Safe on
// any thread: the checks draw into images only. A drawing check takes about a millisecond here, so it runs when an emoji
// is first met and no picture is ever drawn before its emoji are known.
class EmojiSupport {
 public:
  // How the device draws one grapheme cluster (cached).
  [[nodiscard]] static EmojiDraw probe(const QString& emoji);
  [[nodiscard]] static std::optional<EmojiDraw> known(const QString& emoji);
  // Checks the text's emoji that are not known yet.
  static void note(const QString& text);
  // The text without the clusters known to be `missing`.
  [[nodiscard]] static QString withoutMissing(const QString& text);
  // Before a picture is made: warns about every emoji of the text not drawn whole, once per
  // emoji and usage ("the text card", "the caption on the photo", ...).
  static void prepare(const QString& text, const QString& usage = QStringLiteral("the text card"));
  // The English name in double quotes, else "U+" and the first code point.
  [[nodiscard]] static QString nameOf(const QString& emoji);
  // Whether the device draws the test emoji U+1F600 in colour.
  [[nodiscard]] static bool drawsColourEmoji();

  // The emoji name catalogue lives with the character panel; the application hands it over.
  using NameLookup = std::function<std::optional<QString>(const QString& emojiWithoutFe0f)>;
  static void setNameLookup(NameLookup lookup);
};

// A text may hold emoji when one of its UTF-16 code units is U+00A9 or above.
[[nodiscard]] bool mayHoldEmoji(const QString& text);

// The style with the emoji families, weight 400, upright.
[[nodiscard]] PictureTextStyle emojiStyleOf(const PictureTextStyle& style);

// Plain clusters in `style`, emoji clusters in its emoji style, in text order; none when the text
// has no emoji.
[[nodiscard]] std::optional<PictureTextRuns> emojiRuns(const QString& text,
                                                       const PictureTextStyle& style);
// The emoji runs of the text, or the text itself in `style`; with `dropMissing` the text's emoji
// are checked and those the device cannot draw removed first.
[[nodiscard]] PictureTextRuns emojiSpan(const QString& text, const PictureTextStyle& style,
                                        bool dropMissing = true);

}  // namespace tolvara
