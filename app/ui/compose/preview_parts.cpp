#include "ui/compose/preview_parts.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/own_style.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sheets/prompt_sheet.h"
#include "widgets/measured_label.h"
#include "widgets/media_thumb.h"
#include "widgets/plain_text.h"
#include "widgets/text_highlighting.h"

namespace tolvara {

namespace {

bool idIn(std::string_view id, std::initializer_list<std::string_view> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

QString boxStyle(QWidget& box, const QColor& fill, const QColor& edge, double radius) {
  return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
      .arg(ownStyleSelector(box, "QFrame"), fill.name(QColor::HexArgb), hexColor(edge))
      .arg(Radii::circular(radius));
}

}  // namespace

PreviewFamily previewFamilyFor(std::string_view platformId, bool art) {
  if (art) return PreviewFamily::visual;
  if (idIn(platformId, {"instagram", "tiktok", "pinterest", "youtube", "snapchat", "rumble",
                        "odysee", "bitchute"}))
    return PreviewFamily::visual;
  if (idIn(platformId, {"reddit", "lemmy"})) return PreviewFamily::forum;
  if (idIn(platformId, {"telegram", "discord", "matrix", "whatsapp"})) return PreviewFamily::chat;
  if (idIn(platformId, {"wordpress", "ghost", "emdash", "writefreely", "micropub", "devto",
                        "hashnode", "substack"}))
    return PreviewFamily::blog;
  return PreviewFamily::microblog;
}

QString mediaCountLabel(const std::vector<MediaAttachment>& media) {
  int photos = 0;
  int videos = 0;
  for (const auto& m : media) {
    if (m.isVideo())
      ++videos;
    else if (m.isImage())
      ++photos;
  }
  QStringList parts;
  if (photos > 0)
    parts << QString::number(photos) +
                 (photos == 1 ? QStringLiteral(" photo") : QStringLiteral(" photos"));
  if (videos > 0)
    parts << QString::number(videos) +
                 (videos == 1 ? QStringLiteral(" video") : QStringLiteral(" videos"));
  return parts.join(QStringLiteral(" and "));
}

int readingMinutes(const QString& body) {
  // Counted in place: the body can be a whole article, read again on every keystroke.
  qsizetype words = 0;
  bool inWord = false;
  for (const QChar c : body) {
    const bool space = c.isSpace();
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  const auto minutes = static_cast<int>((words + 219) / 220);
  return std::clamp(minutes, 1, 999);
}

QString communityLabel(std::string_view platformId, const QString& community) {
  const bool reddit = platformId == "reddit";
  if (community.isEmpty())
    return reddit ? QStringLiteral("r/ (pick a subreddit)") : QStringLiteral("Pick a community");
  if (reddit) {
    QString name = community;
    if (name.startsWith(QStringLiteral("r/"))) name = name.mid(2);
    return QStringLiteral("r/") + name;
  }
  return QStringLiteral("!") + community;
}

std::vector<QRectF> mediaGridCells(int count, double w, double maxHeight,
                                   std::optional<double> firstAspect) {
  std::vector<QRectF> cells;
  if (count <= 0 || w <= 0) return cells;
  constexpr double gap = 3;
  if (count == 1) {
    const double aspect = std::clamp(firstAspect.value_or(16.0 / 9.0), 0.75, 2.0);
    cells.emplace_back(0, 0, w, std::clamp(w / aspect, 120.0, std::max(120.0, maxHeight)));
  } else if (count == 2) {
    const double h = std::clamp(w / 2, 100.0, std::max(100.0, 0.8 * maxHeight));
    const double half = (w - gap) / 2;
    cells.emplace_back(0, 0, half, h);
    cells.emplace_back(half + gap, 0, half, h);
  } else if (count == 3) {
    const double h = std::clamp(0.56 * w, 120.0, std::max(120.0, maxHeight));
    const double left = (w - gap) * 0.6;
    const double right = (w - gap) * 0.4;
    const double half = (h - gap) / 2;
    cells.emplace_back(0, 0, left, h);
    cells.emplace_back(left + gap, 0, right, half);
    cells.emplace_back(left + gap, half + gap, right, half);
  } else {
    const double cw = (w - gap) / 2;
    const double ch = std::clamp(0.62 * cw, 70.0, std::max(70.0, maxHeight / 2));
    for (int i = 0; i < 4; ++i)
      cells.emplace_back((i % 2) * (cw + gap), (i / 2) * (ch + gap), cw, ch);
  }
  return cells;
}

namespace {
std::optional<double> aspectOf(const MediaAttachment& m) {
  if (m.width && m.height && *m.height > 0)
    return static_cast<double>(*m.width) / static_cast<double>(*m.height);
  return std::nullopt;
}
}  // namespace

MediaGrid::MediaGrid(std::vector<MediaAttachment> media, double maxHeight, QWidget* parent)
    : QWidget(parent), media_(std::move(media)), maxHeight_(maxHeight) {
  setObjectName(QStringLiteral("preview-media-grid"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const int shown = std::min<int>(4, static_cast<int>(media_.size()));
  for (int i = 0; i < shown; ++i) {
    auto* thumb = new MediaThumb(media_[static_cast<size_t>(i)], 160, 14, this);
    thumb->setSizeShown(false);
    if (i == 3 && media_.size() > 4) thumb->setMoreCount(static_cast<int>(media_.size()) - 4);
    cells_.push_back(thumb);
  }
}

int MediaGrid::heightForWidth(int width) const {
  double bottom = 0;
  for (const QRectF& r : mediaGridCells(static_cast<int>(cells_.size()), width, maxHeight_,
                                        media_.empty() ? std::nullopt : aspectOf(media_.front())))
    bottom = std::max(bottom, r.bottom());
  return static_cast<int>(std::ceil(bottom));
}

QSize MediaGrid::sizeHint() const {
  return {320, heightForWidth(320)};
}

void MediaGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const auto cells = mediaGridCells(static_cast<int>(cells_.size()), width(), maxHeight_,
                                    media_.empty() ? std::nullopt : aspectOf(media_.front()));
  for (size_t i = 0; i < cells.size() && i < cells_.size(); ++i) {
    const QRect r = cells[i].toAlignedRect();
    cells_[i]->setFixedSize(r.size());
    cells_[i]->move(r.topLeft());
  }
  const int h = heightForWidth(width());
  if (height() != h) setFixedHeight(h);
}

QString previewRichText(const QString& text) {
  const TlColors& tl = currentTheme().tl;
  QString html;
  for (const HighlightSpan& span : highlightSpans(text)) {
    QString piece = text.mid(span.start, span.end - span.start).toHtmlEscaped();
    piece.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    if (!span.kind) {
      html += piece;
      continue;
    }
    const QTextCharFormat format = entityFormat(*span.kind, tl);
    html += QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
                .arg(format.foreground().color().name(),
                     *span.kind == EntityKind::link ? QStringLiteral("text-decoration:underline;")
                                                    : QStringLiteral("font-weight:600;"),
                     piece);
  }
  return html;
}

QLabel* previewMutedLabel(const QString& text, double pixelSize, QWidget* parent) {
  auto* label = plainLabel(new QLabel(text, parent));
  setThemedStyleSheet(label, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-size: %2px; background: transparent;")
        .arg(hexColor(tl.textMuted))
        .arg(pixelSize);
  });
  return label;
}

QString previewTextWithin(const QString& text, int maxLines) {
  if (maxLines <= 0) return text;
  // A line of the widest preview holds fewer characters than this, even of the narrowest ones.
  constexpr qsizetype kCharactersPerLine = 400;
  const qsizetype most = kCharactersPerLine * maxLines;
  // The end of the last line shown: the maxLines-th line break.
  qsizetype end = -1;
  for (int line = 0; line < maxLines; ++line) {
    end = text.indexOf(QLatin1Char('\n'), end + 1);
    if (end < 0) break;
  }
  qsizetype kept = end < 0 ? text.size() : end;
  kept = std::min(kept, most);
  if (kept >= text.size()) return text;
  return text.left(kept) + QStringLiteral("…");
}

void setPreviewPostText(QLabel* label, const QString& text, bool placeholder) {
  const TlColors& tl = currentTheme().tl;
  // The previews follow the post now and then while keys come: most of them give a label the
  // words it already shows, whose colouring is not worked out again.
  const QString from = QString::number(placeholder) + hexColor(tl.textMuted) + hexColor(tl.info) +
                       hexColor(tl.accent) + QLatin1Char('\n') + text;
  if (label->property("previewWordsFrom").toString() == from) return;
  label->setProperty("previewWordsFrom", from);
  QString shown;
  if (text.trimmed().isEmpty()) {
    if (placeholder)
      shown = QStringLiteral("<span style=\"color:%1\">Your words appear here</span>")
                  .arg(hexColor(tl.textMuted));
  } else {
    shown = previewRichText(previewTextWithin(text, label->property("previewMaxLines").toInt()));
  }
  if (label->text() != shown) label->setText(shown);
  label->setVisible(!shown.isEmpty());
}

namespace {

// A preview's words, laid out once per change and per width. A word-wrapped rich-text label lays
// its text out again for every size question (its preferred size, its minimum size and its height
// for a width, each followed by a layout back at the width it had) and once more to paint: a
// keystroke cost every preview label about seven layouts of its text. This one keeps one document,
// answers every question from it and paints it; limited to its first lines (`maxLines` > 0) it is
// as high as those lines, so that what is cut off below the last one never shows as the top of a
// line.
class PreviewTextLabel : public QLabel {
 public:
  PreviewTextLabel(int maxLines, QWidget* parent)
      : QLabel(parent), maxLines_(maxLines), document_(this) {
    document_.setObjectName(QStringLiteral("preview-text-words"));
    document_.setDocumentMargin(0);
    document_.setUndoRedoEnabled(false);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_.setDefaultTextOption(option);
  }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }

  [[nodiscard]] int heightForWidth(int width) const override {
    follow();
    if (const auto known = heights_.find(width); known != heights_.end()) return known->second;
    const QSize around = aroundText();
    layOut(width - around.width());
    const int height = textHeight() + around.height();
    if (heights_.size() > 16) heights_.clear();
    heights_.emplace(width, height);
    return height;
  }

  // As wide as the label is shown, as high as the words at that width; as wide as a short line
  // before it is shown. The layouts above ask each of its columns for its height at the width of
  // its hint: at a width of its own, every change of the words was laid out at widths never shown
  // as well as at the one shown.
  [[nodiscard]] QSize sizeHint() const override {
    const int width = hintWidth();
    return {width, heightForWidth(width)};
  }

  // A word longer than the line is broken: the label never asks for more than a letter's width.
  [[nodiscard]] QSize minimumSizeHint() const override {
    const QSize around = aroundText();
    const int line = fontMetrics().lineSpacing();
    return {fontMetrics().averageCharWidth() + around.width(),
            std::min(line + around.height(), heightForWidth(hintWidth()))};
  }

 protected:
  void changeEvent(QEvent* event) override {
    // Font, style sheet or palette: the words may wrap otherwise.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
      shownFor_ = QString();
    QLabel::changeEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    follow();
    QPainter painter(this);
    drawFrame(&painter);
    const QSize around = aroundText();
    const QRect inside = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    layOut(width() - around.width());
    painter.translate(inside.topLeft());
    const QRectF shown(0, 0, inside.width(), inside.height());
    painter.setClipRect(shown);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    context.clip = shown;
    document_.documentLayout()->draw(&painter, context);
  }

 private:
  [[nodiscard]] int hintWidth() const {
    if (testAttribute(Qt::WA_Resized) && width() > 1) return width();
    return fontMetrics().averageCharWidth() * 40 + aroundText().width();
  }

  // What the label adds around its words: its contents margins and its margin on each side.
  [[nodiscard]] QSize aroundText() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right() + 2 * margin(), m.top() + m.bottom() + 2 * margin()};
  }

  // The document takes the label's text and font once per change.
  void follow() const {
    if (shownFor_ == text() && !shownFor_.isNull() && font_ == font()) return;
    shownFor_ = text();
    if (shownFor_.isNull()) shownFor_ = QLatin1String("");
    font_ = font();
    // A document with a width lays itself out whole on every change of its font or words; laid
    // out here at the width it had, the words were laid out again at the one asked for next.
    document_.setPageSize(QSizeF(0, 0));
    document_.setDefaultFont(font_);
    if (textFormat() == Qt::PlainText)
      document_.setPlainText(shownFor_);
    else
      document_.setHtml(shownFor_);
    laidOutAt_ = -1;
    heights_.clear();
  }

  void layOut(int textWidth) const {
    textWidth = std::max(1, textWidth);
    if (textWidth == laidOutAt_) return;
    document_.setTextWidth(textWidth);
    laidOutAt_ = textWidth;
  }

  // The words' height, down to the bottom of the last line allowed.
  [[nodiscard]] int textHeight() const {
    // Asking the size lays the document out, which it does only when asked.
    const int whole = static_cast<int>(std::ceil(document_.size().height()));
    if (maxLines_ <= 0) return whole;
    int lines = 0;
    qreal bottom = 0;
    for (QTextBlock block = document_.begin(); block.isValid() && lines < maxLines_;
         block = block.next()) {
      const QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount() && lines < maxLines_; ++i, ++lines) {
        const QTextLine line = layout->lineAt(i);
        bottom = layout->position().y() + line.y() + line.height();
      }
    }
    return std::min(whole, static_cast<int>(std::ceil(bottom)));
  }

  const int maxLines_;
  mutable QTextDocument document_;
  mutable QString shownFor_;
  mutable QFont font_;
  mutable int laidOutAt_ = -1;
  mutable std::map<int, int> heights_;
};

}  // namespace

QLabel* previewPostText(const QString& text, bool placeholder, int maxLines, QWidget* parent) {
  auto* label = new PreviewTextLabel(maxLines, parent);
  label->setObjectName(QStringLiteral("preview-text"));
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setProperty("previewMaxLines", maxLines);
  // Room for the allowed lines only; the rest is cut off below the last one.
  if (maxLines > 0) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextTone(label, TextTone::text);
  setPreviewPostText(label, text, placeholder);
  return label;
}

PreviewParagraphs::PreviewParagraphs(const QString& text, bool placeholder, QWidget* parent)
    : QWidget(parent),
      // The blank line between paragraphs.
      spacing_(QFontMetrics(font()).lineSpacing()) {
  setObjectName(QStringLiteral("preview-paragraphs"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setText(text, placeholder);
}

void PreviewParagraphs::setText(const QString& text, bool placeholder) {
  if (text == text_ && placeholder == placeholder_ && !paragraphs_.empty()) return;
  text_ = text;
  placeholder_ = placeholder;
  QStringList words = text.split(QStringLiteral("\n\n"));
  if (text.trimmed().isEmpty()) words = {QString()};
  const auto count = static_cast<size_t>(words.size());
  bool changed = paragraphs_.size() > count;
  while (paragraphs_.size() > count) {
    delete paragraphs_.back().label;
    paragraphs_.pop_back();
  }
  for (size_t i = 0; i < count; ++i) {
    const QString& shown = words[static_cast<qsizetype>(i)];
    const bool withPlaceholder = placeholder && i == 0;
    if (i == paragraphs_.size()) {
      paragraphs_.emplace_back();
      paragraphs_.back().label = previewPostText(QString(), false, 0, this);
      paragraphs_.back().label->installEventFilter(this);
    } else if (paragraphs_[i].words == shown && paragraphs_[i].placeholder == withPlaceholder) {
      // Its words take their colours from the theme in force as they are set; the pane makes its
      // cards again when the theme changes.
      continue;
    }
    Paragraph& paragraph = paragraphs_[i];
    paragraph.words = shown;
    paragraph.placeholder = withPlaceholder;
    setPreviewPostText(paragraph.label, shown, withPlaceholder);
    paragraph.forget();
    ++paragraphsSet_;
    changed = true;
  }
  setVisible(std::any_of(paragraphs_.begin(), paragraphs_.end(),
                         [](const Paragraph& p) { return !p.label->isHidden(); }));
  if (changed) paragraphsChanged();
}

int PreviewParagraphs::heightOf(const Paragraph& p, int width) {
  auto known = p.heights.find(width);
  if (known == p.heights.end()) {
    if (p.heights.size() > 8) p.heights.clear();
    known = p.heights.emplace(width, p.label->heightForWidth(width)).first;
  }
  return known->second;
}

int PreviewParagraphs::heightForWidth(int width) const {
  if (const auto known = heights_.find(width); known != heights_.end()) return known->second;
  int height = 0;
  bool first = true;
  for (const Paragraph& p : paragraphs_) {
    if (p.label->isHidden()) continue;
    height += (first ? 0 : spacing_) + heightOf(p, width);
    first = false;
  }
  if (heights_.size() > 8) heights_.clear();
  heights_.emplace(width, height);
  return height;
}

QSize PreviewParagraphs::sizeHint() const {
  // Once shown, as wide as it is shown, as its labels are: a hint of another width has each
  // changed paragraph laid out there too.
  if (testAttribute(Qt::WA_Resized) && width() > 0) {
    hint_ = {width(), heightForWidth(width())};
    return hint_;
  }
  QSize hint(0, 0);
  bool first = true;
  for (const Paragraph& p : paragraphs_) {
    if (p.label->isHidden()) continue;
    if (!p.hint) p.hint = p.label->sizeHint();
    const QSize label = *p.hint;
    hint = {std::max(hint.width(), label.width()),
            hint.height() + (first ? 0 : spacing_) + label.height()};
    first = false;
  }
  hint_ = hint;
  return hint;
}

QSize PreviewParagraphs::minimumSizeHint() const {
  QSize hint(0, 0);
  bool first = true;
  for (const Paragraph& p : paragraphs_) {
    if (p.label->isHidden()) continue;
    if (!p.minimumHint) p.minimumHint = p.label->minimumSizeHint();
    const QSize label = *p.minimumHint;
    hint = {std::max(hint.width(), label.width()),
            hint.height() + (first ? 0 : spacing_) + label.height()};
    first = false;
  }
  minimumHint_ = hint;
  return hint;
}

bool PreviewParagraphs::eventFilter(QObject* watched, QEvent* event) {
  // How a label's words wrap changes with its font or style.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    for (const Paragraph& p : paragraphs_)
      if (p.label == watched) p.forget();
    // Measured again once the label took the change, also while hidden.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  }
  return QWidget::eventFilter(watched, event);
}

bool PreviewParagraphs::event(QEvent* event) {
  // A label posts this when its words, font or style changed.
  if (event->type() == QEvent::LayoutRequest) paragraphsChanged();
  return QWidget::event(event);
}

void PreviewParagraphs::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The hint the card holds was for another width; it is told the one for this width now, not
  // at the next keystroke.
  if (event->oldSize().width() != width() && hint_.isValid()) {
    paragraphsChanged();
    return;
  }
  if (isVisible()) place();
}

void PreviewParagraphs::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  place();
}

void PreviewParagraphs::paragraphsChanged() {
  // Only the answers the card was given are worked out again, each from the labels' own
  // measures: an unchanged paragraph answers from what it measured before.
  const auto told = std::exchange(heights_, {});
  const QSize hint = std::exchange(hint_, QSize());
  const QSize minimumHint = std::exchange(minimumHint_, QSize());
  bool changed = (hint.isValid() && sizeHint() != hint) ||
                 (minimumHint.isValid() && minimumSizeHint() != minimumHint);
  // Measured again at the width shown only: a height told for another width is forgotten by
  // asking the card to lay the paragraphs out again, which asks for what it needs.
  for (const auto& [width, height] : told)
    changed = changed || width != this->width() || heightForWidth(width) != height;
  if (changed) updateGeometry();
  // Placed when shown: a card being made has not its width yet.
  if (isVisible()) place();
}

void PreviewParagraphs::place() {
  const int w = width();
  int y = 0;
  for (const Paragraph& p : paragraphs_) {
    if (p.label->isHidden()) continue;
    const QRect at(0, y, w, heightOf(p, w));
    y += at.height() + spacing_;
    if (p.label->geometry() == at) continue;
    // Its preferred size is for the width it has.
    if (p.label->width() != w) {
      p.hint.reset();
      p.minimumHint.reset();
    }
    p.label->setGeometry(at);
  }
}

QWidget* contentWarningBar(const QString& warning, QWidget* parent) {
  const TlColors& tl = currentTheme().tl;
  auto* bar = new QFrame(parent);
  bar->setObjectName(QStringLiteral("preview-content-warning"));
  setThemedStyleSheet(
      bar, [=](const TlColors& tl) { return boxStyle(*bar, tl.warningSoft, tl.warningSoft, 6); });
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(4);
  row->addWidget(makeIconLabel(TlIcon::warning, 14, tl.warning, bar));
  auto* text = plainLabel(new QLabel(warning, bar));
  setTextTone(text, TextTone::text);
  row->addWidget(text, 1);
  row->addWidget(previewMutedLabel(QStringLiteral("Show"), 12, bar));
  return bar;
}

QWidget* linkCard(const QString& link, QWidget* parent) {
  const TlColors& tl = currentTheme().tl;
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("preview-link-card"));
  setThemedStyleSheet(
      card, [=](const TlColors& tl) { return boxStyle(*card, tl.surface, tl.border, 14); });
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(0, 0, 12, 0);
  row->setSpacing(12);
  auto* square = new QLabel(card);
  square->setFixedSize(64, 64);
  square->setAlignment(Qt::AlignCenter);
  square->setPixmap(iconPixmap(TlIcon::link, 22, tl.textMuted));
  setThemedStyleSheet(square, [=](const TlColors& tl) {
    return QStringLiteral("background: %1; border: none;").arg(hexColor(tl.surfaceSunken));
  });
  row->addWidget(square);
  const QUrl url(link, QUrl::StrictMode);
  QString host = url.isValid() && !url.host().isEmpty() ? url.host() : link;
  if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
  const QString path = url.isValid() && !url.path().isEmpty() && url.path() != QStringLiteral("/")
                           ? url.path()
                           : link;
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* hostLabel = plainLabel(new QLabel(host, card));
  hostLabel->setObjectName(QStringLiteral("preview-link-host"));
  setThemedStyleSheet(hostLabel, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-weight: 600; border: none;").arg(hexColor(tl.text));
  });
  auto* pathLabel = plainLabel(new QLabel(path, card));
  pathLabel->setFont(monoFont(11));
  setThemedStyleSheet(pathLabel, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; border: none;").arg(hexColor(tl.textMuted));
  });
  column->addWidget(hostLabel);
  column->addWidget(pathLabel);
  row->addLayout(column, 1);
  return card;
}

QWidget* pollBlock(const PostPoll& poll, const std::vector<MediaAttachment>& media,
                   QWidget* parent) {
  (void)media;
  const TlColors& tl = currentTheme().tl;
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("preview-poll"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const auto options = poll.cleanOptions();
  const bool quiz = poll.kind == PollKind::quiz;
  // The correct answer counted among the options that are kept.
  std::optional<size_t> correct;
  if (quiz && poll.correctIndex) {
    size_t kept = 0;
    for (size_t i = 0; i < poll.options.size(); ++i) {
      const bool clean = !QString::fromStdString(poll.options[i]).trimmed().isEmpty();
      if (static_cast<std::int64_t>(i) == *poll.correctIndex) {
        if (clean) correct = kept;
        break;
      }
      if (clean) ++kept;
    }
  }
  auto* grid = poll.imageOptions ? new QGridLayout : nullptr;
  if (grid) {
    grid->setSpacing(6);
    column->addLayout(grid);
  }
  for (size_t i = 0; i < options.size(); ++i) {
    auto* box = new QFrame(block);
    box->setObjectName(QStringLiteral("preview-poll-option"));
    const bool right = correct == i;
    setThemedStyleSheet(box, [=](const TlColors& tl) {
      return boxStyle(*box, right ? tl.accentSoft : tl.surface, right ? tl.accent : tl.border, 10);
    });
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    auto* text = plainLabel(new QLabel(QString::fromStdString(options[i]), box));
    setThemedStyleSheet(text, [=](const TlColors& tl) {
      return QStringLiteral("color: %1; border: none;").arg(hexColor(tl.text));
    });
    row->addWidget(text, 1);
    if (right) row->addWidget(makeIconLabel(TlIcon::check, 16, tl.accent, box));
    if (grid) {
      box->setMinimumHeight(72);
      grid->addWidget(box, static_cast<int>(i / 2), static_cast<int>(i % 2));
    } else {
      column->addWidget(box);
    }
  }
  const QString count = QString::number(options.size()) + QStringLiteral(" answers");
  const QString footer =
      quiz ? QStringLiteral("Quiz · ") + count
           : (poll.imageOptions ? QStringLiteral("Image poll") : QStringLiteral("Poll")) +
                 QStringLiteral(" · ") + count;
  column->addSpacing(2);
  column->addWidget(previewMutedLabel(footer, 12, block));
  if (quiz && poll.explanation && !QString::fromStdString(*poll.explanation).trimmed().isEmpty())
    column->addWidget(previewMutedLabel(
        QStringLiteral("Explanation: ") + QString::fromStdString(*poll.explanation).trimmed(), 12,
        block));
  return block;
}

PreviewIssuesList::PreviewIssuesList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("preview-issues-list"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(12, 8, 12, 8);
  column_->setSpacing(4);
  more_ = previewMutedLabel(QString(), 12, this);
  more_->setObjectName(QStringLiteral("preview-issues-more"));
  column_->addWidget(more_);
}

void PreviewIssuesList::setIssues(const std::vector<ValidationIssue>& issues) {
  const TlColors& tl = currentTheme().tl;
  std::vector<ValidationIssue> sorted = issues;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return static_cast<int>(a.severity) < static_cast<int>(b.severity);
  });
  const size_t shown = std::min<size_t>(sorted.size(), 5);
  while (rows_.size() > shown) {
    delete rows_.back().icon;
    delete rows_.back().text;
    delete rows_.back().row;
    rows_.pop_back();
  }
  // Rows are changed in place: a count in a message changes with every keystroke.
  for (size_t i = 0; i < shown; ++i) {
    const auto& issue = sorted[i];
    if (i == rows_.size()) {
      Row row;
      row.row = new QHBoxLayout;
      row.row->setSpacing(8);
      row.icon = new QLabel(this);
      row.row->addWidget(row.icon, 0, Qt::AlignTop);
      row.text = new MeasuredLabel(this);
      plainLabel(row.text);
      row.text->setObjectName(QStringLiteral("preview-issue"));
      row.text->setWordWrap(true);
      row.row->addWidget(row.text, 1);
      column_->insertLayout(static_cast<int>(i), row.row);
      rows_.push_back(row);
    }
    Row& row = rows_[i];
    if (!row.severity || *row.severity != issue.severity) {
      row.severity = issue.severity;
      const QColor colour = issue.severity == IssueSeverity::error     ? tl.danger
                            : issue.severity == IssueSeverity::warning ? tl.warning
                                                                       : tl.textMuted;
      const TlIcon icon = issue.severity == IssueSeverity::error     ? TlIcon::error
                          : issue.severity == IssueSeverity::warning ? TlIcon::warning
                                                                     : TlIcon::info;
      row.icon->setPixmap(iconPixmap(icon, 15, colour));
      row.icon->setFixedSize(15, 15);
      // Errors stand out; a note on how the network takes the post reads as plain text.
      const QColor ink = issue.severity == IssueSeverity::error     ? tl.danger
                         : issue.severity == IssueSeverity::warning ? tl.text
                                                                    : tl.textMuted;
      row.text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(hexColor(ink)));
    }
    const QString message = QString::fromStdString(issue.message);
    if (row.text->text() != message) row.text->setText(message);
  }
  more_->setVisible(sorted.size() > 5);
  if (sorted.size() > 5)
    more_->setText(QStringLiteral("+") + QString::number(sorted.size() - 5) +
                   QStringLiteral(" more"));
}

}  // namespace tolvara
