// Set-up guides are Markdown files: the text before the first "##" heading is the lead-in, and
// each "##" heading starts a section. Procedure sections ("Steps …") right after the lead-in are
// shown open; the rest fold into panels. Also the slugs that anchor links point at, and how a
// link inside a guide is read.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tolvara {

struct GuideSection {
  std::optional<QString> title;  // plain heading text; none for the lead-in
  QString headingLine;           // the raw heading line, trimmed; empty for the lead-in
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

// A guide file name is lower-case letters, digits, "_" and "-", ending in ".md".
bool isGuideFileName(const QString& name);
// The guide file a relative link points at ("other.md#keys" gives "other.md"), else none.
std::optional<QString> guideAssetForLink(const QString& target);
// The fragment of a relative link, else none.
std::optional<QString> guideAnchorForLink(const QString& target);

}  // namespace tolvara
