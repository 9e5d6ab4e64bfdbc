// Lays out, measures and paints a paragraph drawn into a picture (card words, captions, design
// text blocks) at a given width and alignment. Beyond the text engine's paragraph
// it draws emphasis runs next to emoji runs in the emoji font, and the `distributed` alignment,
// which spreads every line over the full width by letter spacing (also lines of Chinese,
// Japanese or Korean text without spaces).
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "media/picture_text_style.h"
#include "text/emphasis.h"
#include "values/setting_values.h"

class QTextLayout;
class QTextOption;

namespace tolvara {

struct AlignedLineMetrics {
  double left = 0;  // relative to the paint offset
  double width = 0;
  double baseline = 0;  // from the top of the paragraph
  double ascent = 0;
  double descent = 0;
  double height = 0;
};

class AlignedText {
 public:
  using EmphasisStyle = std::function<PictureTextStyle(const EmphasisRun&)>;

  // Emoji this device cannot draw are left out of `text()`; with `emphasis`, the input's
  // emphasis marks make runs in the styles it returns.
  AlignedText(const QString& input, TextCardAlignment alignment, Qt::LayoutDirection direction,
              std::optional<int> maxLines, PictureTextStyle base, EmphasisStyle emphasis = {});
  ~AlignedText();
  AlignedText(const AlignedText&) = delete;
  AlignedText& operator=(const AlignedText&) = delete;

  // Lays the text out in `maxWidth`, replacing any earlier layout. A full box (`fill`, or the
  // `justify` and `distributed` alignments) is `maxWidth` wide; otherwise as wide as the longest
  // line.
  void layout(double maxWidth, bool fill = false);
  // Shows at most `maxLines` lines of the layout, as a layout with that limit would (the last
  // shown line ending in "…" when text is left over), without laying out the lines it keeps again.
  void limitLines(int maxLines);

  // These throw std::logic_error("AlignedText.layout was not called") before `layout`.
  [[nodiscard]] double height() const;
  [[nodiscard]] double width() const;  // 0 before layout
  [[nodiscard]] const std::vector<AlignedLineMetrics>& lineMetrics() const;
  [[nodiscard]] bool didExceedMaxLines() const;
  // How many leading UTF-16 units of the input the layout depends on, look-ahead included: any
  // input that begins with them lays out and paints the same. Known only for a layout cut by its
  // line limit, of plain left-to-right text (see the definition); none means the whole input.
  [[nodiscard]] std::optional<qsizetype> inputReach() const;
  // Bounding box of all lines, in paint-offset coordinates.
  [[nodiscard]] QRectF lineBounds() const;
  void paint(QPainter& painter, QPointF offset) const;
  void dispose();

  [[nodiscard]] const QString& text() const { return text_; }

 private:
  struct ShownRun {
    QString text;
    bool bold = false;
    bool italic = false;
  };
  struct LinePainter {
    std::unique_ptr<QTextLayout> layout;
    QPointF offset;
  };

  void requireLayout() const;
  [[nodiscard]] QTextOption textOption() const;
  // Lays out the lines of `runs`, at most the maximum; tells whether text was left over.
  [[nodiscard]] std::pair<std::unique_ptr<QTextLayout>, bool> lay(const PictureTextRuns& runs,
                                                                  double maxWidth) const;
  // Ends a layout: the ellipsis when text was left over, then the lines' places and metrics.
  void place(std::unique_ptr<QTextLayout> paragraph, bool leftOver);
  [[nodiscard]] PictureTextRuns runsFor(qsizetype start, qsizetype end, double extra) const;
  [[nodiscard]] QString ellipsized(const QString& lineText, double maxWidth) const;
  void distribute(QTextLayout& paragraph, double maxWidth);
  // Lays out the first `start` units when they prove enough, else the whole text.
  void layoutFrom(double maxWidth, bool fill, std::optional<qsizetype> start);
  [[nodiscard]] std::optional<qsizetype> reachOf(const QTextLayout& paragraph) const;
  // How much of the text a layout cut by its line limit likely reads; none when about all of it.
  [[nodiscard]] std::optional<qsizetype> likelyReach(double maxWidth) const;

  QString text_;
  TextCardAlignment alignment_;
  Qt::LayoutDirection direction_;
  std::optional<int> maxLines_;
  PictureTextStyle base_;
  EmphasisStyle emphasis_;
  std::vector<ShownRun> shownRuns_;
  bool shownIsInput_ = false;  // no emoji left out, no emphasis marks taken away

  std::unique_ptr<QTextLayout> paragraph_;
  std::vector<LinePainter> linePainters_;
  std::vector<AlignedLineMetrics> metrics_;
  double maxWidth_ = 0;
  bool fill_ = false;
  double width_ = 0;
  double height_ = 0;
  bool exceeded_ = false;
  std::optional<qsizetype> reach_;
};

// A laid-out single line of runs without a width limit (the emoji probe, the brand word, the
// ellipsis measure), positioned with its top at 0.
[[nodiscard]] std::unique_ptr<QTextLayout> singleLineLayout(const PictureTextRuns& runs,
                                                            Qt::LayoutDirection direction);
[[nodiscard]] double singleLineWidth(const PictureTextRuns& runs, Qt::LayoutDirection direction);

// Right to left when the text's first strong character is, else left to right.
[[nodiscard]] Qt::LayoutDirection detectedDirection(const QString& text);

}  // namespace tolvara
