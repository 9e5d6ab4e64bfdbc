#include "ui/compose/paragraph_media_editor.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "model/paragraph_media.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/own_style.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/buttons.h"
#include "widgets/clamped_text.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"

namespace tolvara {

namespace {

constexpr int kPickThumb = 72;
constexpr int kParagraphLines = 3;

// The paragraph's words, cut to three lines with "…" at the width the row gives them.
class ParagraphPreviewLabel : public QLabel {
 public:
  ParagraphPreviewLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(full_);
    setText(clampedTextLines(full_, font(), 320, kParagraphLines).join(QLatin1Char('\n')));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    const QString shown =
        clampedTextLines(full_, font(), std::max(1, width()), kParagraphLines).join('\n');
    if (shown != text()) setText(shown);
  }

 private:
  QString full_;
};

// The tick of a picked tile and the number of the paragraph that holds it elsewhere, drawn
// over the thumbnail.
class ParagraphPickMarks : public QWidget {
 public:
  ParagraphPickMarks(std::function<double()> shown, std::optional<std::int64_t> other,
                     QWidget* parent)
      : QWidget(parent), shown_(std::move(shown)), other_(other) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double shown = shown_();
    if (shown > 0) {
      p.setOpacity(shown);
      const QRectF badge(width() - 4 - 20, 4, 20, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(tl.accentStrong);
      p.drawEllipse(badge);
      paintIcon(p, TlIcon::check, badge.adjusted(3, 3, -3, -3), Qt::white);
      p.setOpacity(1);
    }
    if (other_ && shown < 1) {
      QFont f(QStringLiteral("Inter"));
      f.setPixelSize(10);
      f.setWeight(QFont::Bold);
      const QString label = QStringLiteral("¶ ") + QString::number(*other_ + 1);
      const QFontMetricsF fm(f);
      const QRectF box(4, height() - 4 - (fm.height() + 5), fm.horizontalAdvance(label) + 12,
                       fm.height() + 5);
      p.setOpacity(1 - shown);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 158));
      p.drawRoundedRect(box, Radii::circular(6), Radii::circular(6));
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(box, Qt::AlignCenter, label);
    }
  }

 private:
  std::function<double()> shown_;
  std::optional<std::int64_t> other_;
};

}  // namespace

ParagraphPickTile::ParagraphPickTile(const MediaAttachment& media, bool selected,
                                     std::optional<std::int64_t> otherParagraph, bool wasSelected,
                                     QWidget* parent)
    : QAbstractButton(parent),
      selected_(selected),
      other_(otherParagraph),
      shown_(wasSelected ? 1.0 : 0.0) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setCheckable(true);
  setChecked(selected);
  QString name = media.isVideo() ? QStringLiteral("Video") : QStringLiteral("Photo");
  name += QLatin1Char(' ') + QString::fromStdString(media.fileName.value_or(""));
  if (other_) name += QStringLiteral(", linked to paragraph ") + QString::number(*other_ + 1);
  setAccessibleName(name);
  auto* thumb = new MediaThumb(media, kPickThumb, 8.0, this);
  thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
  thumb->move(4, 4);
  if (other_ && !selected_) {
    dim_ = new QGraphicsOpacityEffect(thumb);
    dim_->setOpacity(0.55);
    thumb->setGraphicsEffect(dim_);
  }
  auto* marks = new ParagraphPickMarks([this] { return shown_; }, other_, this);
  marks->setGeometry(rect());
  fade_.setStartValue(shown_);
  fade_.setEndValue(selected ? 1.0 : 0.0);
  fade_.setDuration(currentTheme().motion(140));
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this, marks](const QVariant& v) {
    shown_ = v.toDouble();
    update();
    marks->update();
  });
  if (fade_.duration() == 0 || wasSelected == selected)
    shown_ = selected ? 1.0 : 0.0;
  else
    fade_.start();
}

double ParagraphPickTile::thumbOpacity() const {
  return dim_ ? dim_->opacity() : 1.0;
}

void ParagraphPickTile::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor border = tl.accent;
  border.setAlphaF(static_cast<float>(shown_ * border.alphaF()));
  p.setPen(QPen(border, 2));
  p.setBrush(Qt::NoBrush);
  const double r = Radii::circular(10);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
}

ParagraphMediaEditor::ParagraphMediaEditor(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  setObjectName(QStringLiteral("paragraph-media-editor"));
  setAttribute(Qt::WA_StyledBackground);
  setThemedStyleSheet(this, [=](const TlColors& tl) {
    return QStringLiteral("QWidget#paragraph-media-editor { background: %1; }")
        .arg(hexColor(tl.surface));
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 16, 8, 4);
  auto* title = new QLabel(QStringLiteral("Link paragraphs to media"), this);
  title->setObjectName(QStringLiteral("paragraph-media-title"));
  title->setFont(currentTheme().text.titleLarge.font());
  setTextTone(title, TextTone::text);
  auto* close = new ToolButton(TlIcon::close, QStringLiteral("Close"), 34, this);
  close->setObjectName(QStringLiteral("paragraph-media-close"));
  header->addWidget(title, 1);
  header->addWidget(close);
  column->addLayout(header);

  auto* explain = new QLabel(
      QStringLiteral("Telegram, Discord and Tumblr show each paragraph with its own photos and "
                     "videos. Facebook, LinkedIn and Instagram put them in the order of the "
                     "paragraphs and number them in the text, and an Instagram story writes each "
                     "paragraph on its photo when the caption goes on photos. Files you do not "
                     "link go at the end."),
      this);
  explain->setObjectName(QStringLiteral("paragraph-media-explanation"));
  explain->setWordWrap(true);
  explain->setFont(currentTheme().text.bodySmall.font());
  setTextTone(explain, TextTone::text);
  explain->setContentsMargins(20, 0, 20, 12);
  column->addWidget(explain);

  auto* scroll = makeSheetScroll(this, QStringLiteral("paragraph-media-scroll"));
  body_ = new QWidget;
  bodyColumn_ = new QVBoxLayout(body_);
  bodyColumn_->setContentsMargins(20, 0, 20, 8);
  bodyColumn_->setSpacing(12);
  scroll->setWidget(body_);
  column->addWidget(scroll, 1);

  footer_ = new QWidget(this);
  auto* footerRow = new QHBoxLayout(footer_);
  footerRow->setContentsMargins(16, 8, 16, 16);
  clear_ = makeTextButton(QStringLiteral("Remove all links"), std::nullopt, footer_);
  clear_->setObjectName(QStringLiteral("paragraph-media-clear"));
  setThemedStyleSheet(clear_, [=](const TlColors& tl) {
    return QStringLiteral("QPushButton { color: %1; }").arg(hexColor(tl.textMuted));
  });
  auto* done = makeFilledButton(QStringLiteral("Done"), std::nullopt, footer_);
  done->setObjectName(QStringLiteral("paragraph-media-done"));
  footerRow->addWidget(clear_);
  footerRow->addStretch(1);
  footerRow->addWidget(done);
  column->addWidget(footer_);

  connect(close, &QAbstractButton::clicked, this, &ParagraphMediaEditor::closeRequested);
  connect(done, &QAbstractButton::clicked, this, &ParagraphMediaEditor::closeRequested);
  connect(clear_, &QAbstractButton::clicked, this,
          [this] { services_.composer()->notifier()->clearParagraphMedia(); });
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          &ParagraphMediaEditor::rebuild);
  rebuild();
}

void ParagraphMediaEditor::toggleOpen(std::int64_t paragraph) {
  open_ = open_ == paragraph ? std::nullopt : std::optional<std::int64_t>(paragraph);
  rebuild();
}

void ParagraphMediaEditor::rebuild() {
  const ComposerState& state = services_.composer()->notifier()->state();
  const auto paragraphs = paragraph_media::split(state.text);
  const auto linkable = state.linkableMedia();
  const auto links = state.postParagraphMedia();
  const auto count = static_cast<std::int64_t>(paragraphs.size());
  if (open_ && *open_ >= count) open_.reset();
  clearLayout(bodyColumn_);
  clear_->setVisible(!links.empty());
  if (paragraphs.size() < 2 || linkable.empty()) {
    auto* message = new QLabel(
        QStringLiteral("Write two paragraphs or more (separated by an empty line) and attach a "
                       "photo or video to link them."));
    message->setObjectName(QStringLiteral("paragraph-media-empty"));
    message->setWordWrap(true);
    message->setFont(currentTheme().text.bodyMedium.font());
    setTextTone(message, TextTone::muted);
    message->setContentsMargins(0, 20, 0, 20);
    bodyColumn_->addWidget(message);
  } else {
    for (std::int64_t i = 0; i < count; ++i)
      bodyColumn_->addWidget(paragraphRow(i, paragraphs[static_cast<size_t>(i)]));
  }
  bodyColumn_->addStretch(1);
  // The sheet follows its content while it fits the window.
  auto* sheet = dynamic_cast<SheetDialog*>(window());
  if (sheet && sheet->isVisible()) {
    if (sheet->bottomSheet())
      sheet->fit();
    else
      sheet->resize(sheet->width(), std::min(820, contentHeight()));
  }
}

QWidget* ParagraphMediaEditor::paragraphRow(std::int64_t index, const std::string& text) {
  const ComposerState& state = services_.composer()->notifier()->state();
  const auto linkable = state.linkableMedia();
  const auto links = state.postParagraphMedia();
  const bool open = open_ == index;
  std::vector<MediaAttachment> linked;
  if (const auto it = links.find(index); it != links.end())
    for (const auto& id : it->second)
      for (const auto& m : linkable)
        if (m.id == id) linked.push_back(m);

  const QString key = QStringLiteral("paragraph-") + QString::number(index);
  auto* row = new QFrame;
  row->setObjectName(key);
  setThemedStyleSheet(row, [=](const TlColors& tl) {
    return QStringLiteral(
               "%1 { background: %2; border: 1px solid %3;"
               " border-radius: %4px; }")
        .arg(ownStyleSelector(*row, "QFrame"), hexColor(open ? tl.accentSoft : tl.surfaceSunken),
             hexColor(open ? tl.accent : tl.border))
        .arg(Radii::circular(10));
  });
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  auto* first = new QHBoxLayout;
  first->setSpacing(0);
  auto* number = new QLabel(QString::number(index + 1), row);
  number->setFont(monoFont(12));
  setTextTone(number, TextTone::muted);
  auto* words = new ParagraphPreviewLabel(QString::fromStdString(text), row);
  words->setObjectName(key + QStringLiteral("-text"));
  words->setFont(currentTheme().text.bodyMedium.font());
  setTextTone(words, TextTone::text);
  const QString n = QString::number(index + 1);
  auto* link = new ToolButton(
      open ? TlIcon::check : TlIcon::link,
      open ? QStringLiteral("Done") : QStringLiteral("Link photos and videos to paragraph ") + n,
      34, row);
  link->setObjectName(QStringLiteral("paragraph-link-") + QString::number(index));
  link->setSelected(open || !linked.empty());
  link->setCount(static_cast<int>(linked.size()));
  first->addWidget(number, 0, Qt::AlignTop);
  first->addSpacing(8);
  first->addWidget(words, 1, Qt::AlignTop);
  first->addSpacing(4);
  first->addWidget(link, 0, Qt::AlignTop);
  column->addLayout(first);
  connect(link, &QAbstractButton::clicked, this, [this, index] { toggleOpen(index); });

  if (!open && !linked.empty()) {
    column->addSpacing(8);
    auto* wrap = new QWidget(row);
    auto* flow = new FlowLayout(wrap, 4, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& m : linked) flow->addWidget(new MediaThumb(m, 44, 8.0, wrap));
    column->addWidget(wrap);
  }
  if (open) {
    column->addSpacing(8);
    auto* hint =
        new QLabel(QStringLiteral("Click the photos and videos this paragraph is about."), row);
    hint->setObjectName(key + QStringLiteral("-hint"));
    hint->setWordWrap(true);
    setTextTone(hint, TextTone::muted);
    column->addWidget(hint);
    column->addSpacing(8);
    auto* wrap = new QWidget(row);
    auto* flow = new FlowLayout(wrap, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto mine = links.find(index);
    for (const auto& m : linkable) {
      const bool selected =
          mine != links.end() &&
          std::find(mine->second.begin(), mine->second.end(), m.id) != mine->second.end();
      std::optional<std::int64_t> other;
      if (const auto holder = paragraph_media::paragraphOf(links, m.id); holder && *holder != index)
        other = holder;
      const auto was = shownSelected_.find({index, m.id});
      auto* tile = new ParagraphPickTile(
          m, selected, other, was != shownSelected_.end() ? was->second : selected, wrap);
      shownSelected_[{index, m.id}] = selected;
      tile->setObjectName(key + QStringLiteral("-pick-") + QString::fromStdString(m.id));
      flow->addWidget(tile);
      const std::string id = m.id;
      connect(tile, &QAbstractButton::clicked, this, [this, index, id] {
        services_.composer()->notifier()->toggleParagraphMedia(index, id);
      });
    }
    column->addWidget(wrap);
  }
  return row;
}

int ParagraphMediaEditor::contentHeight() const {
  const int w = width() > 100 ? width() : 640;
  int height = 0;
  for (int i = 0; i < layout()->count(); ++i) {
    QLayoutItem* item = layout()->itemAt(i);
    if (item->widget() && item->widget()->isHidden()) continue;
    if (item->widget() && item->widget()->inherits("QScrollArea"))
      height += bodyColumn_->hasHeightForWidth() ? bodyColumn_->totalHeightForWidth(w)
                                                 : bodyColumn_->totalSizeHint().height();
    else if (item->hasHeightForWidth())
      height += item->heightForWidth(w);
    else
      height += item->sizeHint().height();
  }
  return height;
}

QSize ParagraphMediaEditor::sizeHint() const {
  return {640, contentHeight()};
}

void showParagraphMediaSheet(QWidget* parent, AppServices& services) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("paragraph-media-sheet"));
  frame.setWindowTitle(QStringLiteral("Link paragraphs to media"));
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* editor = new ParagraphMediaEditor(services, &frame);
  layout->addWidget(editor);
  QObject::connect(editor, &ParagraphMediaEditor::closeRequested, &frame, &QDialog::accept);
  if (compact) {
    frame.fit();
  } else {
    frame.setMaximumSize(640, 820);
    frame.resize(640, std::min(820, editor->contentHeight()));
  }
  frame.exec();
}

}  // namespace tolvara
