#include "ui/sheets/guide_parsing.h"

#include <QRegularExpression>
#include <QUrl>

namespace tolvara {

namespace {

const QRegularExpression& guideFencePattern() {
  static const QRegularExpression pattern(QStringLiteral("^\\s*(`{3,}|~{3,})"));
  return pattern;
}

const QRegularExpression& guideHeadingPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^\\s{0,3}(#{1,6})\\s+(.*?)(?:\\s+#+)?\\s*$"));
  return pattern;
}

const QRegularExpression& guideTitleLinePattern() {
  static const QRegularExpression pattern(QStringLiteral("^#\\s+(.*?)\\s*$"));
  return pattern;
}

}  // namespace

bool isGuideProcedureHeading(const QString& heading) {
  static const QRegularExpression pattern(
      QStringLiteral("^steps\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(heading.trimmed()).hasMatch();
}

QString plainGuideHeading(const QString& heading) {
  static const QRegularExpression link(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)"));
  QString text = heading;
  text.replace(link, QStringLiteral("\\1"));
  text.remove(QLatin1Char('*'));
  text.remove(QLatin1Char('`'));
  return text.trimmed();
}

QString guideAnchorSlug(const QString& heading) {
  static const QRegularExpression other(QStringLiteral("[^\\p{L}\\p{M}\\p{N} _-]"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  QString slug = plainGuideHeading(heading).trimmed().toLower();
  slug.remove(other);
  slug.replace(QLatin1Char(' '), QLatin1Char('-'));
  return slug;
}

std::vector<GuideSection> parseGuide(const QString& markdown) {
  QString text = markdown;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = text.split(QLatin1Char('\n'));

  std::vector<GuideSection> sections;
  bool leading = true;
  std::optional<QString> title;
  QString headingLine;
  QStringList buffer;
  QSet<QString> anchors;
  const auto close = [&] {
    const QString body = buffer.join(QLatin1Char('\n')).trimmed();
    if (!title && body.isEmpty()) return;
    if (title && !isGuideProcedureHeading(*title)) leading = false;
    sections.push_back({title, headingLine, body, anchors, leading});
  };

  std::optional<QString> fence;  // the marker of the open fenced block
  for (const QString& line : lines) {
    const QRegularExpressionMatch fenceMatch = guideFencePattern().match(line);
    if (fenceMatch.hasMatch()) {
      const QString marker = fenceMatch.captured(1);
      if (!fence)
        fence = marker;
      else if (marker.at(0) == fence->at(0) && marker.size() >= fence->size())
        fence.reset();
      buffer << line;
      continue;
    }
    if (!fence) {
      const QRegularExpressionMatch heading = guideHeadingPattern().match(line);
      if (heading.hasMatch()) {
        const int level = static_cast<int>(heading.captured(1).size());
        const QString plain = plainGuideHeading(heading.captured(2));
        if (level == 2) {
          close();
          title = plain;
          headingLine = line.trimmed();
          buffer.clear();
          anchors = {guideAnchorSlug(plain)};
          continue;
        }
        anchors.insert(guideAnchorSlug(plain));
      }
    }
    buffer << line;
  }
  close();
  return sections;
}

std::vector<GuideSection> guideSectionsForDisplay(const QString& markdown,
                                                  const std::optional<QString>& title) {
  std::vector<GuideSection> sections = parseGuide(markdown);
  if (!title || sections.empty() || sections.front().title) return sections;
  GuideSection& lead = sections.front();
  const qsizetype end = lead.body.indexOf(QLatin1Char('\n'));
  const QString first = end < 0 ? lead.body : lead.body.left(end);
  const QRegularExpressionMatch match = guideTitleLinePattern().match(first);
  if (!match.hasMatch()) return sections;
  const QString heading = plainGuideHeading(match.captured(1)).toLower();
  const QString expected = title->toLower();
  const QString suffix = QStringLiteral(" setup guide");
  if (heading == expected || (heading.endsWith(suffix) && expected.endsWith(suffix))) {
    lead.body = end < 0 ? QString() : lead.body.mid(end + 1).trimmed();
    if (lead.body.isEmpty()) sections.erase(sections.begin());
  }
  return sections;
}

bool isGuideFileName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_-]+\\.md$"));
  return pattern.match(name).hasMatch();
}

std::optional<QString> guideAssetForLink(const QString& target) {
  const QUrl url(target);
  if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty()) return std::nullopt;
  const QString last = url.path().section(QLatin1Char('/'), -1);
  if (!isGuideFileName(last)) return std::nullopt;
  return last;
}

std::optional<QString> guideAnchorForLink(const QString& target) {
  const QUrl url(target);
  if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty()) return std::nullopt;
  if (!url.hasFragment() || url.fragment().isEmpty()) return std::nullopt;
  return url.fragment();
}

}  // namespace tolvara
