#include "widgets/text_highlighting.h"

#include <QEvent>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>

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

std::vector<HighlightSpan> highlightSpans(const QString& text) {
  std::vector<HighlightSpan> spans;
  int cursor = 0;
  for (const auto& entity : findEntities(text)) {
    if (entity.start > cursor) spans.push_back({cursor, entity.start, std::nullopt});
    spans.push_back({entity.start, entity.end, entity.kind});
    cursor = entity.end;
  }
  if (cursor < text.size()) spans.push_back({cursor, static_cast<int>(text.size()), std::nullopt});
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

HighlightController::HighlightController(QTextDocument* document) : QSyntaxHighlighter(document) {
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, &QSyntaxHighlighter::rehighlight);
}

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
  for (const auto& entity : findEntities(text))
    setFormat(entity.start, entity.end - entity.start, entityFormat(entity.kind, tl));
}

}  // namespace tolvara
