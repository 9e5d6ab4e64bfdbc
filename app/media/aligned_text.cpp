#include "media/aligned_text.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <stdexcept>

#include "characters/grapheme_clusters.h"
#include "media/emoji_support.h"

namespace tolvara {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// How far past the next break opportunity after a layout's last line the characters may still
// bear on it: the line-breaking rules look a character or two ahead, kerning and joining a few
// glyphs, a grapheme cluster (an emoji sequence) at most a few dozen units. The rest is margin.
constexpr qsizetype kLookAhead = 64;

// Characters that make text right to left, or open or close an embedding or isolate, whose
// direction (and that of the neutrals around them) the text after them may decide.
bool turnsDirection(char32_t c) {
  switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return true;
    default:
      return false;
  }
}

// Scripts written without spaces whose words a dictionary finds over the whole run of them.
bool brokenByDictionary(QChar::Script script) {
  switch (script) {
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_TaiTham:
    case QChar::Script_NewTaiLue:
    case QChar::Script_TaiViet:
      return true;
    default:
      return false;
  }
}

std::u16string_view unitsOf(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

// Lines sit on a box of the base size times the line height, the baseline where the base font
// puts it inside that box, so emoji and emphasis runs do not move a line.
struct LineBox {
  double height = 0;
  double ascent = 0;
};

LineBox lineBoxOf(const PictureTextStyle& style) {
  const QFontMetricsF metrics(style.font());
  const double natural = metrics.ascent() + metrics.descent();
  const double height = style.size * style.lineHeight;
  return {height, natural > 0 ? height * metrics.ascent() / natural : height};
}

std::unique_ptr<QTextLayout> layoutOf(const PictureTextRuns& runs, const QTextOption& option) {
  QString text = joinedText(runs);
  // The engine breaks lines only at U+2028; the unit count stays the same.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  auto layout =
      std::make_unique<QTextLayout>(text, runs.empty() ? QFont() : runs.front().style.font());
  QList<QTextLayout::FormatRange> formats;
  int at = 0;
  for (const auto& run : runs) {
    if (!run.text.isEmpty()) {
      formats.append({at, static_cast<int>(run.text.size()), run.style.charFormat()});
    }
    at += static_cast<int>(run.text.size());
  }
  layout->setFormats(formats);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  return layout;
}

bool isCjk(char16_t unit) {
  return (unit >= 0x3000 && unit <= 0x9FFF) || (unit >= 0xAC00 && unit <= 0xD7AF) ||
         (unit >= 0xF900 && unit <= 0xFAFF) || (unit >= 0xFF00 && unit <= 0xFFEF);
}

}  // namespace

std::unique_ptr<QTextLayout> singleLineLayout(const PictureTextRuns& runs,
                                              Qt::LayoutDirection direction) {
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  auto layout = layoutOf(runs, option);
  const LineBox box = runs.empty() ? LineBox{} : lineBoxOf(runs.front().style);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    line.setLineWidth(1e7);
    line.setPosition(QPointF(0, box.ascent - line.ascent()));
  }
  layout->endLayout();
  return layout;
}

double singleLineWidth(const PictureTextRuns& runs, Qt::LayoutDirection direction) {
  const auto layout = singleLineLayout(runs, direction);
  return layout->lineCount() > 0 ? layout->lineAt(0).naturalTextWidth() : 0;
}

Qt::LayoutDirection detectedDirection(const QString& text) {
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

AlignedText::AlignedText(const QString& input, TextCardAlignment alignment,
                         Qt::LayoutDirection direction, std::optional<int> maxLines,
                         PictureTextStyle base, EmphasisStyle emphasis)
    : alignment_(alignment),
      direction_(direction),
      maxLines_(maxLines),
      base_(std::move(base)),
      emphasis_(std::move(emphasis)) {
  EmojiSupport::note(input);
  if (!emphasis_) {
    text_ = EmojiSupport::withoutMissing(input);
    shownIsInput_ = text_.size() == input.size();  // leaving out only ever shortens
    return;
  }
  for (const EmphasisRun& run : parseEmphasis(input.toStdString())) {
    const QString shown = EmojiSupport::withoutMissing(QString::fromStdString(run.text));
    if (shown.isEmpty()) continue;
    shownRuns_.push_back({shown, run.bold, run.italic});
    text_ += shown;
  }
}

AlignedText::~AlignedText() = default;

PictureTextRuns AlignedText::runsFor(qsizetype start, qsizetype end, double extra) const {
  if (!emphasis_) {
    return emojiSpan(text_.mid(start, end - start), base_.withExtraSpacing(extra), false);
  }
  PictureTextRuns out;
  qsizetype p = 0;
  for (const ShownRun& run : shownRuns_) {
    const qsizetype from = std::max(start, p);
    const qsizetype to = std::min(end, p + run.text.size());
    if (from < to) {
      const QString part = run.text.mid(from - p, to - from);
      const PictureTextStyle style =
          (!run.bold && !run.italic
               ? base_
               : emphasis_(EmphasisRun{part.toStdString(), run.bold, run.italic}))
              .withExtraSpacing(extra);
      if (auto children = emojiRuns(part, style)) {
        out.insert(out.end(), children->begin(), children->end());
      } else {
        out.push_back({part, style});
      }
    }
    p += run.text.size();
  }
  return out;
}

QString AlignedText::ellipsized(const QString& lineText, double maxWidth) const {
  QString text = lineText;
  while (!text.isEmpty() &&
         singleLineWidth(emojiSpan(text + kEllipsis, base_, false), direction_) > maxWidth) {
    const std::vector<size_t> bounds = graphemeBoundaries(unitsOf(text));
    text.truncate(static_cast<qsizetype>(bounds.size() >= 2 ? bounds[bounds.size() - 2] : 0));
  }
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text + kEllipsis;
}

QTextOption AlignedText::textOption() const {
  QTextOption option;
  option.setTextDirection(direction_);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Justified lines are spread by the engine; the others are placed below, so the engine puts
  // every line at the left of its box.
  option.setAlignment(alignment_ == TextCardAlignment::justify ? Qt::AlignJustify
                                                               : Qt::AlignLeft | Qt::AlignAbsolute);
  return option;
}

std::pair<std::unique_ptr<QTextLayout>, bool> AlignedText::lay(const PictureTextRuns& runs,
                                                               double maxWidth) const {
  const LineBox box = lineBoxOf(base_);
  auto paragraph = layoutOf(runs, textOption());
  const int length = static_cast<int>(paragraph->text().size());
  bool leftOver = false;
  double top = 0;
  paragraph->beginLayout();
  while (true) {
    if (maxLines_ && paragraph->lineCount() >= *maxLines_) {
      const QTextLine last = paragraph->lineAt(paragraph->lineCount() - 1);
      leftOver = last.textStart() + last.textLength() < length;
      break;
    }
    QTextLine line = paragraph->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(0.0, maxWidth));
    line.setPosition(QPointF(0, top + box.ascent - line.ascent()));
    top += box.height;
  }
  paragraph->endLayout();
  return {std::move(paragraph), leftOver};
}

void AlignedText::layout(double maxWidth, bool fill) {
  layoutFrom(maxWidth, fill, likelyReach(maxWidth));
}

void AlignedText::layoutFrom(double maxWidth, bool fill, std::optional<qsizetype> start) {
  dispose();
  maxWidth_ = maxWidth;
  fill_ = fill;
  // The engine shapes the whole text before it breaks the first line, so a long text cut after a
  // few lines would be shaped far past them. A start of the text that should hold those lines is
  // laid out first: when the lines it lays out reach no further than it holds, any text beginning
  // with it, the whole one included, lays out the same.
  if (maxLines_ && start && *start < text_.size()) {
    auto [paragraph, leftOver] = lay(runsFor(0, *start, 0), maxWidth);
    if (leftOver) {
      if (const auto reach = reachOf(*paragraph)) {
        reach_ = reach;
        place(std::move(paragraph), true);
        return;
      }
    }
  }
  auto [paragraph, leftOver] = lay(runsFor(0, text_.size(), 0), maxWidth);
  reach_ = leftOver ? reachOf(*paragraph) : std::nullopt;
  place(std::move(paragraph), leftOver);
}

std::optional<qsizetype> AlignedText::likelyReach(double maxWidth) const {
  if (!maxLines_ || !shownIsInput_ || direction_ != Qt::LeftToRight) return std::nullopt;
  // A fifth more characters than the lines hold of those the text begins with, and the
  // look-ahead twice; nothing when that is about the whole text, as a miss costs a layout.
  constexpr qsizetype kSample = 160;
  if (text_.size() < 4 * kSample) return std::nullopt;
  const double average =
      QFontMetricsF(base_.font()).horizontalAdvance(text_.first(kSample)) / kSample;
  if (average <= 0) return std::nullopt;
  const double perLine = std::max(0.0, maxWidth) / average + 1;
  const double units = 1.2 * perLine * *maxLines_ + 2.0 * kLookAhead;
  if (units >= 0.85 * static_cast<double>(text_.size())) return std::nullopt;
  auto start = static_cast<qsizetype>(units);
  if (text_.at(start - 1).isHighSurrogate()) ++start;  // a character is never split
  return start;
}

std::optional<qsizetype> AlignedText::reachOf(const QTextLayout& paragraph) const {
  // Units of the input are units of the laid-out text only when nothing was left out of it.
  if (!shownIsInput_ || direction_ != Qt::LeftToRight || paragraph.lineCount() == 0) {
    return std::nullopt;
  }
  // The last line ends where the next piece up to a break opportunity no longer fits on it: the
  // engine measured that piece, and whether its end is a break opportunity may depend on the few
  // characters after it.
  const QString& laid = paragraph.text();
  const QTextLine last = paragraph.lineAt(paragraph.lineCount() - 1);
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, laid);
  breaks.setPosition(last.textStart() + last.textLength());
  const qsizetype next = breaks.toNextBoundary();
  const qsizetype reach = next + kLookAhead;
  if (next < 0 || reach > laid.size()) return std::nullopt;
  // Left-to-right characters keep their direction whatever follows them. Characters common to
  // all scripts (spaces, digits, punctuation, emoji) take the script of the letters after them
  // when no letter came before: a letter past the next break keeps those up to it in their
  // script.
  bool letterPastBreak = false;
  for (qsizetype i = 0; i < reach; ++i) {
    char32_t c = laid.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < laid.size() && laid.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(laid.at(i), laid.at(i + 1));
      ++i;
    }
    const QChar::Script script = QChar::script(c);
    if (turnsDirection(c) || brokenByDictionary(script)) return std::nullopt;
    if (i >= next && script > QChar::Script_Common) letterPastBreak = true;
  }
  return letterPastBreak ? std::optional(reach) : std::nullopt;
}

void AlignedText::limitLines(int maxLines) {
  requireLayout();
  const bool limitedBefore = maxLines_ || exceeded_;
  // Fewer lines of a cut layout reach no further than its lines did.
  const std::optional<qsizetype> fewerReach =
      maxLines_ && std::max(1, maxLines) <= *maxLines_ ? reach_ : std::nullopt;
  maxLines_ = std::max(1, maxLines);
  if (!limitedBefore && paragraph_->lineCount() <= *maxLines_) return;
  // The lines of a paragraph laid out without a limit are the first lines of any limited one: when
  // text is left over after the last line kept, its ellipsis is made from them. Otherwise (limited
  // before, only empty lines after, distributed lines that hold only those shown) it is laid out
  // again with the limit.
  if (!limitedBefore && alignment_ != TextCardAlignment::distributed) {
    const QTextLine last = paragraph_->lineAt(*maxLines_ - 1);
    if (last.textStart() + last.textLength() < paragraph_->text().size()) {
      std::unique_ptr<QTextLayout> paragraph = std::move(paragraph_);
      dispose();
      place(std::move(paragraph), true);
      return;
    }
  }
  layoutFrom(maxWidth_, fill_, fewerReach ? fewerReach : likelyReach(maxWidth_));
}

void AlignedText::place(std::unique_ptr<QTextLayout> paragraph, bool leftOver) {
  const double maxWidth = maxWidth_;
  const bool full = fill_ || alignment_ == TextCardAlignment::justify ||
                    alignment_ == TextCardAlignment::distributed;
  const LineBox box = lineBoxOf(base_);
  exceeded_ = leftOver;
  if (exceeded_ && alignment_ != TextCardAlignment::distributed && paragraph->lineCount() > 0) {
    // The last shown line ends with "…", drawn in the base style.
    const int shown = std::min(paragraph->lineCount(), maxLines_.value_or(paragraph->lineCount()));
    const QTextLine last = paragraph->lineAt(shown - 1);
    const QString kept = text_.mid(last.textStart(), last.textLength());
    PictureTextRuns runs = runsFor(0, last.textStart(), 0);
    const PictureTextRuns tail = emojiSpan(ellipsized(kept, maxWidth), base_, false);
    runs.insert(runs.end(), tail.begin(), tail.end());
    paragraph = lay(runs, maxWidth).first;
  }

  double longest = 0;
  for (int i = 0; i < paragraph->lineCount(); ++i) {
    longest = std::max(longest, paragraph->lineAt(i).naturalTextWidth());
  }
  width_ = full ? maxWidth : longest;
  height_ = box.height * paragraph->lineCount();

  const double rtl = direction_ == Qt::RightToLeft ? 1.0 : 0.0;
  double share = rtl;  // where a line sits in the spare room: 0 left, 0.5 centre, 1 right
  switch (alignment_) {
    case TextCardAlignment::left:
    case TextCardAlignment::distributed:
      share = rtl;
      break;
    case TextCardAlignment::center:
      share = 0.5;
      break;
    case TextCardAlignment::right:
      share = 1 - rtl;
      break;
    case TextCardAlignment::justify:
      share = -1;  // the engine places them
      break;
  }
  for (int i = 0; i < paragraph->lineCount(); ++i) {
    QTextLine line = paragraph->lineAt(i);
    if (share >= 0) {
      line.setPosition(QPointF((width_ - line.naturalTextWidth()) * share, line.position().y()));
    }
    const double left = share >= 0 ? line.position().x()
                                   : line.cursorToX(direction_ == Qt::RightToLeft
                                                        ? line.textStart() + line.textLength()
                                                        : line.textStart());
    metrics_.push_back({std::min(left, line.position().x() + line.naturalTextWidth()),
                        line.naturalTextWidth(), box.height * i + box.ascent, box.ascent,
                        box.height - box.ascent, box.height});
  }
  if (alignment_ == TextCardAlignment::distributed) distribute(*paragraph, maxWidth);
  paragraph_ = std::move(paragraph);
}

void AlignedText::distribute(QTextLayout& paragraph, double maxWidth) {
  const LineBox box = lineBoxOf(base_);
  const double baseSpacing = base_.letterSpacing.value_or(0);
  for (int i = 0; i < paragraph.lineCount(); ++i) {
    const QTextLine line = paragraph.lineAt(i);
    qsizetype start = std::clamp<qsizetype>(line.textStart(), 0, text_.size());
    qsizetype end =
        std::clamp<qsizetype>(line.textStart() + line.textLength(), start, text_.size());
    while (start < end && text_.at(start).isSpace()) ++start;
    while (end > start && text_.at(end - 1).isSpace()) --end;
    if (start == end) continue;
    QString lineText = text_.mid(start, end - start);
    const bool ellipsize = exceeded_ && i == paragraph.lineCount() - 1;
    if (ellipsize) lineText = ellipsized(lineText, maxWidth);
    const auto runsAt = [&](double extra) {
      return ellipsize || !emphasis_ ? emojiSpan(lineText, base_.withExtraSpacing(extra), false)
                                     : runsFor(start, end, extra);
    };
    auto single = singleLineLayout(runsAt(0), direction_);
    const double singleWidth = single->lineCount() > 0 ? single->lineAt(0).naturalTextWidth() : 0;
    const qsizetype graphemes = static_cast<qsizetype>(graphemeCount(unitsOf(lineText)));
    const bool spreads = std::any_of(lineText.begin(), lineText.end(),
                                     [](QChar c) { return c.isSpace() || isCjk(c.unicode()); });
    QPointF offset(0, box.height * i);
    if (graphemes - 1 >= 1 && spreads && singleWidth < maxWidth) {
      const double extra =
          (maxWidth - singleWidth + baseSpacing) / static_cast<double>(graphemes - 1);
      single = singleLineLayout(runsAt(extra), direction_);
      // The engine puts letter spacing after each glyph, so the first glyph stays at 0 and the
      // spacing after the last one falls outside the box: the line's ink spans the full width.
      offset.setX(0);
    } else {
      offset.setX((maxWidth - singleWidth) / 2);
    }
    linePainters_.push_back({std::move(single), offset});
  }
}

void AlignedText::requireLayout() const {
  if (!paragraph_) throw std::logic_error("AlignedText.layout was not called");
}

double AlignedText::height() const {
  requireLayout();
  return height_;
}

double AlignedText::width() const {
  return width_;
}

const std::vector<AlignedLineMetrics>& AlignedText::lineMetrics() const {
  requireLayout();
  return metrics_;
}

bool AlignedText::didExceedMaxLines() const {
  requireLayout();
  return exceeded_;
}

std::optional<qsizetype> AlignedText::inputReach() const {
  requireLayout();
  return reach_;
}

QRectF AlignedText::lineBounds() const {
  requireLayout();
  if (alignment_ == TextCardAlignment::distributed || metrics_.empty()) {
    return {0, 0, width_, height_};
  }
  double left = metrics_.front().left;
  double right = left + metrics_.front().width;
  for (const auto& m : metrics_) {
    left = std::min(left, m.left);
    right = std::max(right, m.left + m.width);
  }
  return {QPointF(left, 0), QPointF(right, height_)};
}

void AlignedText::paint(QPainter& painter, QPointF offset) const {
  requireLayout();
  if (alignment_ == TextCardAlignment::distributed) {
    for (const auto& line : linePainters_) line.layout->draw(&painter, offset + line.offset);
    return;
  }
  paragraph_->draw(&painter, offset);
}

void AlignedText::dispose() {
  paragraph_.reset();
  linePainters_.clear();
  metrics_.clear();
  width_ = 0;
  height_ = 0;
  exceeded_ = false;
  reach_.reset();
}

}  // namespace tolvara
