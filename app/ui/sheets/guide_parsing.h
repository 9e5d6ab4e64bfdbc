// Set-up guides are Markdown: whatever precedes the first "##" is the intro, and every "##"
// opens a section. "Steps …" sections directly following the intro stay expanded; others
// collapse. Also covers anchor slugs and interpreting links within a guide.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tolvara {

struct GuideSection {
  std::optional<QString> title;  // heading without markup; unset for the intro
  QString headingLine;           // original "##" line, whitespace stripped; empty for the intro
  QString body;                  // the section's lines, trimmed
  QSet<QString> anchors;         // the title's slug and those of the deeper headings
  bool leading = false;          // shown open (the lead-in and the procedures right after it)
  bool operator==(const GuideSection&) const = default;
};

std::vector<GuideSection> parseGuide(const QString& markdown);
bool isGuideProcedureHeading(const QString& heading);
// Link text instead of links, no "*" or "`", trimmed.
QString plainGuideHeading(const QString& heading);
QString guideAnchorSlug(const QString& heading);

// The sections as a guide shows them: a first-level title line that repeats `title` (or where
// both end with " setup guide") is left out of the lead-in, and an empty lead-in is dropped.
std::vector<GuideSection> guideSectionsForDisplay(const QString& markdown,
                                                  const std::optional<QString>& title);

// Valid guide names use only [a-z0-9_-] and have the ".md" suffix.
bool isGuideFileName(const QString& name);
// The guide file a relative link points at ("other.md#keys" gives "other.md"), else none.
std::optional<QString> guideAssetForLink(const QString& target);
// Part after "#" for relative links; otherwise unset.
std::optional<QString> guideAnchorForLink(const QString& target);

}  // namespace tolvara
