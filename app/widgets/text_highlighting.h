// Links, hashtags and mentions in post text: found once per paragraph, coloured in every composer
// field and wherever a post's text is shown. Offsets are UTF-16 code units, as QString counts.
#pragma once

#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <optional>
#include <utility>
#include <vector>

#include "theme/tl_colors.h"

namespace tolvara {

enum class EntityKind { link, hashtag, mention };

struct TextEntity {
  int start = 0;
  int end = 0;  // exclusive
  EntityKind kind = EntityKind::link;
  bool operator==(const TextEntity&) const = default;
};

// Links first, then hashtags, then mentions that overlap nothing found before; sorted by start.
std::vector<TextEntity> findEntities(const QString& text);

struct HighlightSpan {
  int start = 0;
  int end = 0;
  std::optional<EntityKind> kind;  // none: plain text
  bool emoji = false;              // plain text drawn in the emoji font
  bool operator==(const HighlightSpan&) const = default;
};
// The text cut into plain and highlighted runs, covering it whole; plain text is cut further
// into emoji and other runs.
std::vector<HighlightSpan> highlightSpans(const QString& text);

// The runs of whole grapheme clusters that show as emoji, in order ([start, end) in UTF-16 units).
std::vector<std::pair<int, int>> emojiRuns(QStringView text);

QTextCharFormat entityFormat(EntityKind kind, const TlColors& tl);
// Emoji in the colour emoji font, whatever the field's own font is.
QTextCharFormat emojiFormat();

// Colours an editable document paragraph by paragraph, so a keystroke re-reads only its own
// paragraph. While an input method composes, the paragraph is left plain.
class HighlightController : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit HighlightController(QTextDocument* document);
  // Re-colours the paragraph an input method composes in when a composition starts or ends
  // (the document's text does not change then, so nothing else would).
  void followCompositionOf(QWidget* editor);

 protected:
  void highlightBlock(const QString& text) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tolvara
