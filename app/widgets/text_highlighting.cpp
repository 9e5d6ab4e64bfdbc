#include "widgets/text_highlighting.h"

#include <QEvent>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <map>
#include <optional>

#include "text/emoji_clusters.h"
#include "text/url_detector.h"
#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara {

namespace {

bool overlapsAny(const std::vector<TextEntity>& found, int start, int end) {
  return std::any_of(found.begin(), found.end(),
                     [&](const TextEntity& e) { return start < e.end && e.start < end; });
}

void addMatches(const QRegularExpression& pattern, const QString& text, EntityKind kind,
                std::vector<TextEntity>& found) {
  auto it = pattern.globalMatch(text);
  std::vector<TextEntity> added;
  while (it.hasNext()) {
    const auto match = it.next();
    const int start = static_cast<int>(match.capturedStart());
    const int end = static_cast<int>(match.capturedEnd());
    if (end > start && !overlapsAny(found, start, end)) added.push_back({start, end, kind});
  }
  found.insert(found.end(), added.begin(), added.end());
}

}  // namespace

std::vector<TextEntity> findEntities(const QString& text) {
  static const QRegularExpression hashtag(
      QStringLiteral("(?<![\\w#&])#[\\p{L}\\p{N}_]*[\\p{L}_][\\p{L}\\p{N}_]*"),
      QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression mention(QStringLiteral(
      "(?<![\\w@/])@[A-Za-z0-9_][A-Za-z0-9_.-]*(?:@[A-Za-z0-9.-]+\\.[A-Za-z]{2,})?"));
  std::vector<TextEntity> found;
  if (text.isEmpty()) return found;
  const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                  static_cast<size_t>(text.size()));
  for (const auto& span : UrlDetector::findSpans(units))
    found.push_back({static_cast<int>(span.start), static_cast<int>(span.end), EntityKind::link});
  if (text.contains(QLatin1Char('#'))) addMatches(hashtag, text, EntityKind::hashtag, found);
  if (text.contains(QLatin1Char('@'))) addMatches(mention, text, EntityKind::mention, found);
  std::stable_sort(found.begin(), found.end(),
                   [](const TextEntity& a, const TextEntity& b) { return a.start < b.start; });
  return found;
}

std::vector<std::pair<int, int>> emojiRuns(QStringView text) {
  std::vector<std::pair<int, int>> runs;
  // Every emoji lies at U+00A9 or above; most paragraphs have none, so skip them cheaply.
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0xA9; }))
    return runs;
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.data(),
                               static_cast<int>(text.size()));
  int start = 0;
  for (int end = static_cast<int>(clusters.toNextBoundary()); end > 0;
       start = end, end = static_cast<int>(clusters.toNextBoundary())) {
    const QStringView cluster = text.mid(start, end - start);
    if (cluster.size() == 1 && cluster.front().unicode() < 0xA9) continue;
    if (!EmojiClusters::showsAsEmoji(cluster.toUtf8().toStdString())) continue;
    if (!runs.empty() && runs.back().second == start)
      runs.back().second = end;
    else
      runs.emplace_back(start, end);
  }
  return runs;
}

std::vector<HighlightSpan> highlightSpans(const QString& text) {
  std::vector<HighlightSpan> spans;
  const auto addPlain = [&](int from, int to) {
    int cursor = from;
    for (const auto& [start, end] : emojiRuns(QStringView(text).mid(from, to - from))) {
      if (from + start > cursor) spans.push_back({cursor, from + start, std::nullopt});
      spans.push_back({from + start, from + end, std::nullopt, true});
      cursor = from + end;
    }
    if (to > cursor) spans.push_back({cursor, to, std::nullopt});
  };
  int cursor = 0;
  for (const auto& entity : findEntities(text)) {
    if (entity.start > cursor) addPlain(cursor, entity.start);
    spans.push_back({entity.start, entity.end, entity.kind});
    cursor = entity.end;
  }
  if (cursor < text.size()) addPlain(cursor, static_cast<int>(text.size()));
  return spans;
}

QTextCharFormat entityFormat(EntityKind kind, const TlColors& tl) {
  QTextCharFormat format;
  if (kind == EntityKind::link) {
    format.setForeground(tl.info);
    format.setFontUnderline(true);
    format.setUnderlineColor(withOpacity(tl.info, 0.5));
  } else {
    format.setForeground(tl.accent);
    format.setFontWeight(600);
  }
  return format;
}

QTextCharFormat emojiFormat() {
  QTextCharFormat format;
  format.setFontFamilies(QStringList{QStringLiteral("Noto Color Emoji")});
  format.setFontWeight(QFont::Normal);
  format.setFontItalic(false);
  return format;
}

// The field that owns it colours the marks again after a theme change, once it can be seen.
HighlightController::HighlightController(QTextDocument* document) : QSyntaxHighlighter(document) {}

void HighlightController::followCompositionOf(QWidget* editor) {
  editor->installEventFilter(this);
}

bool HighlightController::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::InputMethod) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
            const bool composing = b.layout() && !b.layout()->preeditAreaText().isEmpty();
            if (composing || b.userState() == 1) {
              rehighlightBlock(b);
              b.setUserState(composing ? 1 : -1);
            }
          }
        },
        Qt::QueuedConnection);
  }
  return false;
}

void HighlightController::highlightBlock(const QString& text) {
  const QTextBlock block = currentBlock();
  if (block.layout() && !block.layout()->preeditAreaText().isEmpty()) return;
  const TlColors& tl = currentTheme().tl;
  // A paragraph holds many entities of few kinds: each kind's format is made once.
  std::map<EntityKind, QTextCharFormat> formats;
  std::optional<QTextCharFormat> emoji;
  for (const auto& span : highlightSpans(text)) {
    if (span.kind) {
      auto found = formats.find(*span.kind);
      if (found == formats.end())
        found = formats.emplace(*span.kind, entityFormat(*span.kind, tl)).first;
      setFormat(span.start, span.end - span.start, found->second);
    } else if (span.emoji) {
      if (!emoji) emoji = emojiFormat();
      setFormat(span.start, span.end - span.start, *emoji);
    }
  }
}

}  // namespace tolvara
