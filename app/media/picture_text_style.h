// How a run of picture text looks (families with their fallbacks, size, weight, slant, letter
// spacing, line height, colour), and a run of text in such a style: the pieces from which card
// and caption words are laid out.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <optional>
#include <vector>

namespace tolvara {

struct PictureTextStyle {
  QStringList families{};  // the family first, then its fallbacks in order
  double size = 14;        // pixels
  int weight = 400;
  bool italic = false;
  std::optional<double> letterSpacing{};  // pixels after every glyph; none: the font's own
  double lineHeight = 1.0;                // a factor on the size
  QColor color{Qt::black};
  // Above 0: the letters are stroked with a round-joined pen this wide in `color`, not filled.
  double outlineWidth = 0;

  bool operator==(const PictureTextStyle&) const = default;

  [[nodiscard]] QFont font() const;
  [[nodiscard]] QTextCharFormat charFormat() const;
  // This style with `extra` pixels added to its letter spacing (0 when unset).
  [[nodiscard]] PictureTextStyle withExtraSpacing(double extra) const;
};

struct PictureTextRun {
  QString text{};
  PictureTextStyle style{};
};

using PictureTextRuns = std::vector<PictureTextRun>;

[[nodiscard]] QString joinedText(const PictureTextRuns& runs);

}  // namespace tolvara
