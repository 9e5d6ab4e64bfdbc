#include "ui/compose/preview_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "article/article_text.h"
#include "brand/platform_brand.h"
#include "brand/platform_tile.h"
#include "media/text_card.h"
#include "model/post_placement.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/story_placements.h"
#include "text/text_counter.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/readable_ink.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/placement_switch.h"
#include "ui/compose/text_card_preview.h"
#include "ui/compose/visual_preview.h"
#include "widgets/account_avatar.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/char_ring.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/plain_text.h"
#include "widgets/status_pill.h"

namespace tolvara {

namespace {

QString cardString(const std::string& s) {
  return QString::fromStdString(s);
}

QString whoOf(const TargetPreview& p) {
  return cardString(p.account.handle.value_or(p.account.displayName));
}

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  setThemedStyleSheet(line, [=](const TlColors& tl) {
    return QStringLiteral("background: %1; border: none;").arg(hexColor(tl.divider));
  });
  return line;
}

std::vector<ValidationIssue> shownIssuesOf(const TargetPreview& p) {
  std::vector<ValidationIssue> shown;
  for (const auto& issue : p.issues) {
    if (p.variant.article && issue.field == "article") continue;
    shown.push_back(issue);
  }
  return shown;
}

bool hasError(const TargetPreview& p) {
  return std::any_of(p.issues.begin(), p.issues.end(),
                     [](const auto& i) { return i.severity == IssueSeverity::error; });
}

std::vector<std::string> partsOf(const PostVariant& v) {
  if (v.threadParts.size() > 1) return v.threadParts;
  return {v.text};
}

// The preview without its words: what decides the body's layout.
TargetPreview shapeOf(const TargetPreview& p) {
  TargetPreview shape = p;
  shape.issues.clear();
  shape.variant.text.clear();
  for (auto& part : shape.variant.threadParts) part.clear();
  shape.variant.notes.clear();
  shape.variant.title.reset();
  // The article's words are texts of the body; whether it has one decides the body.
  if (shape.variant.article) shape.variant.article = ArticleDocument::empty();
  // A card's description is its words.
  for (auto* media : {&shape.variant.media, &shape.variant.storyMedia})
    for (auto& m : *media) m.altText.reset();
  return shape;
}

// Every blog card shows the same article: its plain text and its reading time are worked out once
// per change, not by each card at each keystroke.
struct ArticleWords {
  QString text;
  int minutes = 1;
};
const ArticleWords& articleWords(const ArticleDocument& article) {
  static ArticleDocument last;
  static ArticleWords words;
  if (!(article == last) || words.text.isNull()) {
    last = article;
    words.text = cardString(toPlainText(article));
    words.minutes = readingMinutes(words.text);
  }
  return words;
}

// The first line with words, trimmed; read from the post's own text, of which a long article
// would otherwise be turned whole into lines at every keystroke.
std::optional<QString> firstLineOf(const std::string& text) {
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const QString line =
        QString::fromUtf8(text.data() + start, static_cast<qsizetype>(end - start)).trimmed();
    if (!line.isEmpty()) return line;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

bool previewCustomised(const TargetPreview& preview) {
  PostOverrides overrides = withoutPlacement(preview.target.overrides);
  overrides.scheduledAt.reset();
  return !overrides.isEmpty();
}

PreviewCard::PreviewCard(AppServices& services, const TargetPreview& preview,
                         const QString& cardWords, Customize customize,
                         ArticleSection articleSection, QWidget* parent)
    : TlCard(parent),
      services_(services),
      preview_(preview),
      cardWords_(cardWords),
      customize_(std::move(customize)) {
  setObjectName(QStringLiteral("preview-") + cardString(preview.account.id));
  family_ = previewFamilyFor(preview.descriptor.id, preview.descriptor.isArtPlatform());
  if (const auto registry = services_.registry()) {
    if (const auto adapter = registry->lookup(preview.account.platformId))
      storyCapable_ = adapter->supportsStories(preview.account);
  }
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("preview-card-content"));
  content_->installEventFilter(this);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  // Header: the network, the account, the count and the customise button.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 12, 8, 12);
  header->setSpacing(0);
  header->addWidget(new PlatformTile(cardString(preview.account.platformId), 28, this));
  header->addSpacing(10);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(0);
  auto* network = plainLabel(new QLabel(cardString(preview.descriptor.displayName), this));
  setThemedStyleSheet(network, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-weight: 700; background: transparent;")
        .arg(hexColor(tl.text));
  });
  nameRow->addWidget(network);
  nameRow->addSpacing(8);
  nameRow->addWidget(new TierBadge(preview.account.tier, true, this));
  nameRow->addSpacing(4);
  customised_ =
      new StatusPill(QStringLiteral("Customized"), Tone::accent, std::nullopt, true, this);
  customised_->setObjectName(QStringLiteral("preview-customized"));
  nameRow->addWidget(customised_);
  nameRow->addStretch(1);
  names->addLayout(nameRow);
  auto* who = previewMutedLabel(whoOf(preview), 11.5, this);
  names->addWidget(who);
  header->addLayout(names, 1);
  ring_ = new CharRing(20, this);
  ring_->setObjectName(QStringLiteral("preview-count"));
  // The figure fades at every change of the count, after each pause in typing.
  ring_->setBackdrop([this] { return fillColour(); });
  header->addWidget(ring_);
  header->addSpacing(4);
  // Without a customise sheet there is nothing for the button to open.
  if (customize_) {
    tune_ = new ToolButton(
        TlIcon::settings,
        QStringLiteral("Customize for ") + cardString(preview.descriptor.displayName), 34, this);
    tune_->setObjectName(QStringLiteral("customize-") + cardString(preview.account.id));
    connect(tune_, &QAbstractButton::clicked, this, [this] { customize_(preview_); });
    header->addWidget(tune_);
  }
  column_->addLayout(header);

  if (storyCapable_) {
    const std::string accountId = preview.account.id;
    placement_ = new PlacementSwitch(
        cardString(accountId), cardString(preview.descriptor.displayName),
        placementOfExtra(preview.target.overrides.extra),
        [this, accountId](PostPlacement placement) {
          services_.composer()->notifier()->setPlacement(accountId, placement);
        },
        this);
    auto* holder = new QVBoxLayout;
    holder->setContentsMargins(12, 0, 12, 12);
    holder->addWidget(placement_);
    column_->addLayout(holder);
  }
  column_->addWidget(divider(this));
  body_ = new QWidget(this);
  column_->addWidget(body_);
  if (articleSection) {
    if (QWidget* section = articleSection(this, preview.account.id)) column_->addWidget(section);
  }
  issuesBox_ = new QWidget(this);
  issuesBox_->setObjectName(QStringLiteral("preview-issues"));
  auto* issuesColumn = new QVBoxLayout(issuesBox_);
  issuesColumn->setContentsMargins(0, 0, 0, 0);
  issuesColumn->addWidget(divider(issuesBox_));
  issues_ = new PreviewIssuesList(issuesBox_);
  issuesColumn->addWidget(issues_);
  issuesBox_->hide();
  column_->addWidget(issuesBox_);

  auto* useMainRow = new QHBoxLayout;
  useMainRow->setContentsMargins(0, 0, 8, 4);
  useMainRow->addStretch(1);
  auto* useMain = makeTextButton(QStringLiteral("Use the main post"), TlIcon::sync, this);
  useMain->setObjectName(QStringLiteral("preview-use-main-") + cardString(preview.account.id));
  setThemedStyleSheet(useMain, [=](const TlColors& tl) {
    return QStringLiteral("QPushButton { color: %1; font-size: 12px; }")
        .arg(hexColor(tl.textMuted));
  });
  connect(useMain, &QPushButton::clicked, this,
          [this] { services_.composer()->notifier()->clearOverride(preview_.account.id); });
  useMain_ = useMain;
  useMainRow->addWidget(useMain);
  column_->addLayout(useMainRow);

  refreshHeader();
  buildBody();
  refreshIssues();
}

int PreviewCard::heightForWidth(int width) const {
  if (const auto known = heights_.find(width); known != heights_.end()) return known->second;
  const QMargins m = contentsMargins();
  int inner = content_->heightForWidth(width - m.left() - m.right());
  if (inner < 0) inner = content_->sizeHint().height();
  const int height = inner + m.top() + m.bottom();
  if (heights_.size() > 8) heights_.clear();
  heights_.emplace(width, height);
  return height;
}

QSize PreviewCard::sizeHint() const {
  // Once shown, as wide as the pane shows it: the pane asks a card for its height at the width of
  // its hint, and any other width lays every text of the card out again.
  if (testAttribute(Qt::WA_Resized) && width() > 0) {
    hint_ = {width(), heightForWidth(width())};
    return hint_;
  }
  const QMargins m = contentsMargins();
  hint_ = content_->sizeHint().grownBy(m);
  return hint_;
}

QSize PreviewCard::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  minimumHint_ = content_->minimumSizeHint().grownBy(m);
  return minimumHint_;
}

bool PreviewCard::eventFilter(QObject* watched, QEvent* event) {
  // The column posts this when something in it changed, also while the card is not shown.
  if (watched == content_ && event->type() == QEvent::LayoutRequest) contentChanged();
  return TlCard::eventFilter(watched, event);
}

void PreviewCard::contentChanged() {
  const auto told = std::exchange(heights_, {});
  const QSize hint = hint_;
  const QSize minimumHint = minimumHint_;
  bool changed = (hint.isValid() && sizeHint() != hint) ||
                 (minimumHint.isValid() && minimumSizeHint() != minimumHint);
  // Measured again at the width shown only: a height told for another width is forgotten by
  // asking the pane to lay the card out again, which asks for what it needs.
  for (const auto& [width, height] : told)
    changed = changed || width != this->width() || heightForWidth(width) != height;
  if (changed) updateGeometry();
}

void PreviewCard::resizeEvent(QResizeEvent* event) {
  TlCard::resizeEvent(event);
  content_->setGeometry(contentsRect());
}

void PreviewCard::setPreview(const TargetPreview& preview, const QString& cardWords) {
  if (preview == preview_ && cardWords == cardWords_) {
    // The photo options follow choices the preview itself does not carry.
    if (visual_) visual_->setPreview(preview, cardWords);
    return;
  }
  const TargetPreview shape = shapeOf(preview);
  const bool sameShape = shape == bodyShape_;
  const bool partsOnly = !sameShape && onlyPartsCountChanged(shape);
  preview_ = preview;
  cardWords_ = cardWords;
  refreshHeader();
  if (placement_) placement_->setPlacement(placementOfExtra(preview.target.overrides.extra));
  if (partsOnly) {
    bodyShape_ = shape;
    followPartsCount(static_cast<int>(partsOf(preview_.variant).size()));
  }
  if (sameShape || partsOnly)
    updateTexts();
  else
    buildBody();
  refreshIssues();
}

void PreviewCard::refreshHeader() {
  const auto& v = preview_.variant;
  const TextRules& rules = preview_.descriptor.text;
  const int count = static_cast<int>(rules.maxLength ? TextCounter::count(v.text, rules)
                                                     : TextCounter::count(v.text, TextRules{}));
  const int parts = v.threadParts.size() > 1 ? static_cast<int>(v.threadParts.size()) : 1;
  ring_->setValues(count, rules.maxLength, parts);
  const bool customised = previewCustomised(preview_);
  customised_->setVisible(customised);
  if (tune_) tune_->setSelected(customised);
  useMain_->setVisible(customised);
  setBorderColor(hasError(preview_) ? std::optional(withOpacity(currentTheme().tl.danger, 0.7))
                                    : std::nullopt);
}

void PreviewCard::refreshIssues() {
  const auto shown = shownIssuesOf(preview_);
  if (shown == shownIssues_) return;
  shownIssues_ = shown;
  issuesBox_->setVisible(!shown.empty());
  issues_->setIssues(shown);
}

void PreviewCard::updateTexts() {
  for (const auto& update : textUpdates_) update();
}

QWidget* PreviewCard::mediaOf(const std::vector<MediaAttachment>& media, double maxHeight,
                              QWidget* parent) {
  if (media.empty()) return nullptr;
  if (const auto card = textCardOfPreview(preview_); card && isTextCardPlaceholder(media.front())) {
    auto* view = new TextCardPreview(services_, parent);
    view->setCard(preview_, media.front(), cardWords_);
    textUpdates_.push_back([this, view] {
      if (const auto c = textCardOfPreview(preview_)) view->setCard(preview_, *c, cardWords_);
    });
    return view;
  }
  return new MediaGrid(media, maxHeight, parent);
}

void PreviewCard::buildBody() {
  ++bodyBuilds_;
  bodyShape_ = shapeOf(preview_);
  textUpdates_.clear();
  visual_ = nullptr;
  partsColumn_ = nullptr;
  parts_.clear();
  delete body_->layout();
  for (QWidget* child : body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    retireWidget(child);
  auto* outer = new QVBoxLayout(body_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(14, 14, 14, 14);
  inner->setSpacing(0);
  outer->addLayout(inner);
  switch (family_) {
    case PreviewFamily::visual:
      visual_ = new VisualPreviewBody(services_, body_);
      visual_->setPreview(preview_, cardWords_);
      inner->addWidget(visual_);
      textUpdates_.push_back([this] { visual_->setPreview(preview_, cardWords_); });
      break;
    case PreviewFamily::forum:
      buildForum(inner);
      break;
    case PreviewFamily::chat:
      buildChat(inner);
      break;
    case PreviewFamily::blog:
      buildBlog(inner);
      break;
    case PreviewFamily::microblog:
      buildMicroblog(inner);
      break;
  }
  // Further posts when the media do not fit one.
  const auto& series = preview_.variant.series;
  if (!series.empty()) {
    outer->addWidget(divider(body_));
    auto* box = new QWidget(body_);
    box->setObjectName(QStringLiteral("series-preview-") + cardString(preview_.account.platformId));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    const auto n = series.size();
    auto* lead = previewMutedLabel(
        QStringLiteral("Then ") + QString::number(n) + QStringLiteral(" more ") +
            (n == 1 ? QStringLiteral("post") : QStringLiteral("posts")) + QStringLiteral(" on ") +
            cardString(preview_.descriptor.displayName) + QStringLiteral(", one after the other"),
        12, box);
    lead->setWordWrap(true);
    col->addWidget(lead);
    for (size_t i = 0; i < n; ++i) {
      col->addWidget(previewMutedLabel(QStringLiteral("Post ") + QString::number(i + 2) +
                                           QStringLiteral(" of ") + QString::number(n + 1) +
                                           QStringLiteral(" · ") + mediaCountLabel(series[i].media),
                                       12, box));
      if (!series[i].media.empty()) col->addWidget(new MediaGrid(series[i].media, 280, box));
    }
    outer->addWidget(box);
  }
}

void PreviewCard::buildMicroblog(QVBoxLayout* column) {
  const int n = static_cast<int>(partsOf(preview_.variant).size());
  partsColumn_ = column;
  for (int i = 0; i < n; ++i) {
    parts_.push_back(microblogPart(i, n));
    column->addLayout(parts_.back().row);
  }
  textUpdates_.push_back([this] {
    const auto now = partsOf(preview_.variant);
    for (size_t i = 0; i < parts_.size() && i < now.size(); ++i)
      parts_[i].text->setText(cardString(now[i]), preview_.variant.media.empty());
  });
}

PreviewCard::PartRow PreviewCard::microblogPart(int i, int n) {
  const auto& v = preview_.variant;
  const auto parts = partsOf(v);
  PartRow part;
  part.last = i + 1 == n;
  auto* row = new QHBoxLayout;
  part.row = row;
  row->setSpacing(12);
  auto* avatarColumn = new QVBoxLayout;
  avatarColumn->setSpacing(4);
  avatarColumn->addWidget(new AccountAvatar(preview_.account, 36, false, body_));
  if (!part.last) {
    // The thread line joins this part to the next.
    auto* line = new QFrame(body_);
    line->setFixedWidth(2);
    setThemedStyleSheet(line, [=](const TlColors& tl) {
      return QStringLiteral("background: %1;").arg(hexColor(tl.border));
    });
    avatarColumn->addWidget(line, 1, Qt::AlignHCenter);
  } else {
    avatarColumn->addStretch(1);
  }
  row->addLayout(avatarColumn);
  auto* content = new QVBoxLayout;
  content->setSpacing(0);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(6);
  auto* name = plainLabel(new QLabel(cardString(preview_.account.displayName), body_));
  setThemedStyleSheet(name, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-weight: 700; background: transparent;")
        .arg(hexColor(tl.text));
  });
  nameLine->addWidget(name);
  nameLine->addWidget(previewMutedLabel(QStringLiteral("· now"), 13, body_));
  nameLine->addStretch(1);
  if (n > 1) {
    part.counter = plainLabel(
        new QLabel(QString::number(i + 1) + QLatin1Char('/') + QString::number(n), body_));
    part.counter->setObjectName(QStringLiteral("preview-part-counter"));
    part.counter->setFont(monoFont(11));
    setTextTone(part.counter, TextTone::muted);
    nameLine->addWidget(part.counter);
  }
  content->addLayout(nameLine);
  if (i == 0 && v.contentWarning && !v.contentWarning->empty()) {
    content->addSpacing(4);
    content->addWidget(contentWarningBar(cardString(*v.contentWarning), body_));
  }
  content->addSpacing(3);
  const auto media = v.mediaOfPart(i);
  part.text =
      new PreviewParagraphs(cardString(parts[static_cast<size_t>(i)]), v.media.empty(), body_);
  content->addWidget(part.text);
  if (i == 0 && v.poll) {
    content->addSpacing(10);
    content->addWidget(pollBlock(*v.poll, v.media, body_));
  }
  if (QWidget* m = mediaOf(media, 280, body_)) {
    content->addSpacing(10);
    content->addWidget(m);
  } else if (i == 0 && v.link && !v.link->empty()) {
    content->addSpacing(10);
    content->addWidget(linkCard(cardString(*v.link), body_));
  }
  if (!part.last) content->addSpacing(16);
  row->addLayout(content, 1);
  return part;
}

bool PreviewCard::onlyPartsCountChanged(const TargetPreview& shape) const {
  // Media can follow a part (and a text card its own words), so only a thread without any.
  if (family_ != PreviewFamily::microblog || !partsColumn_ || !shape.variant.media.empty())
    return false;
  TargetPreview same = shape;
  same.variant.threadParts.resize(bodyShape_.variant.threadParts.size());
  return same == bodyShape_;
}

void PreviewCard::followPartsCount(int n) {
  const int had = static_cast<int>(parts_.size());
  for (int i = n; i < had; ++i) dropPart(parts_[static_cast<size_t>(i)].row);
  parts_.resize(static_cast<size_t>(std::min(had, n)));
  for (int i = 0; i < static_cast<int>(parts_.size()); ++i) {
    PartRow& part = parts_[static_cast<size_t>(i)];
    if (part.last == (i + 1 == n) && (part.counter != nullptr) == (n > 1)) {
      if (part.counter)
        part.counter->setText(QString::number(i + 1) + QLatin1Char('/') + QString::number(n));
      continue;
    }
    // The part that was last gains its line to the next, a part alone its counter.
    const int at = partsColumn_->indexOf(part.row);
    PartRow fresh = microblogPart(i, n);
    partsColumn_->insertLayout(at, fresh.row);
    dropPart(part.row);
    part = fresh;
  }
  for (int i = had; i < n; ++i) {
    parts_.push_back(microblogPart(i, n));
    partsColumn_->addLayout(parts_.back().row);
  }
}

void PreviewCard::dropPart(QHBoxLayout* row) {
  partsColumn_->removeItem(row);
  clearLayout(row);
  delete row;
}

void PreviewCard::buildForum(QVBoxLayout* column) {
  const auto& v = preview_.variant;
  std::string community;
  if (v.extra.contains("subreddit") && v.extra["subreddit"].is_string())
    community = v.extra["subreddit"].get<std::string>();
  else if (v.extra.contains("community") && v.extra["community"].is_string())
    community = v.extra["community"].get<std::string>();
  else
    community = preview_.account.configString("defaultSubreddit");
  if (community.empty()) community = preview_.account.configString("community");
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  auto* dot = new QLabel(body_);
  dot->setFixedSize(20, 20);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                         .arg(hexColor(brandFor(cardString(preview_.account.platformId)).color)));
  header->addWidget(dot);
  auto* label = plainLabel(
      new QLabel(communityLabel(preview_.account.platformId, cardString(community)), body_));
  label->setObjectName(QStringLiteral("preview-community"));
  setThemedStyleSheet(label, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-weight: 700; background: transparent;")
        .arg(hexColor(tl.text));
  });
  header->addWidget(label);
  header->addWidget(previewMutedLabel(QStringLiteral("  · ") + whoOf(preview_), 12, body_));
  header->addStretch(1);
  column->addLayout(header);
  column->addSpacing(8);
  const bool untitled = !v.title || v.title->empty();
  auto* title = plainLabel(
      new QLabel(untitled ? QStringLiteral("Untitled post") : cardString(*v.title), body_));
  title->setWordWrap(true);
  setThemedStyleSheet(title, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-size: 16.5px; font-weight: 700;")
        .arg(hexColor(untitled ? tl.textMuted : tl.text));
  });
  column->addWidget(title);
  textUpdates_.push_back([this, title] {
    const auto& now = preview_.variant.title;
    const bool none = !now || now->empty();
    const QString shown = none ? QStringLiteral("Untitled post") : cardString(*now);
    if (title->text() == shown) return;
    title->setText(shown);
    setThemedStyleSheet(title, [=](const TlColors& tl) {
      return QStringLiteral("color: %1; font-size: 16.5px; font-weight: 700;")
          .arg(hexColor(none ? tl.textMuted : tl.text));
    });
  });
  if (QWidget* m = mediaOf(v.media, 280, body_)) {
    column->addSpacing(8);
    column->addWidget(m);
  } else if (v.link && !v.link->empty()) {
    column->addSpacing(8);
    column->addWidget(linkCard(cardString(*v.link), body_));
  }
  column->addSpacing(8);
  auto* text = previewPostText(cardString(v.text), false, 6, body_);
  column->addWidget(text);
  textUpdates_.push_back(
      [this, text] { setPreviewPostText(text, cardString(preview_.variant.text), false); });
}

void PreviewCard::buildChat(QVBoxLayout* column) {
  const TlColors& tl = currentTheme().tl;
  const bool dark = tl.isDark;
  const auto& v = preview_.variant;
  const PlatformBrand brand = brandFor(cardString(preview_.account.platformId));
  const QColor brandColour = dark && brand.darkColor ? *brand.darkColor : brand.color;
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(new AccountAvatar(preview_.account, 32, false, body_), 0, Qt::AlignTop);
  auto* bubble = new QFrame(body_);
  bubble->setObjectName(QStringLiteral("preview-chat-bubble"));
  const QColor fill = mixColors(tl.surface, brandColour, dark ? 0.16 : 0.07);
  const int r = static_cast<int>(Radii::circular(20));
  bubble->setStyleSheet(QStringLiteral("QFrame#preview-chat-bubble { background: %1; border-radius:"
                                       " %2px; border-top-left-radius: %3px; }")
                            .arg(hexColor(fill))
                            .arg(r)
                            .arg(static_cast<int>(Radii::circular(6))));
  auto* inner = new QVBoxLayout(bubble);
  inner->setContentsMargins(12, 12, 12, 12);
  inner->setSpacing(0);
  auto* name = plainLabel(new QLabel(cardString(preview_.account.displayName), bubble));
  // The network's colour names the sender, as far darkened (or lightened) as the bubble needs.
  name->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; background: transparent;")
                          .arg(hexColor(inkReaching(brandColour, {fill}))));
  inner->addWidget(name);
  if (QWidget* m = mediaOf(v.media, 220, bubble)) {
    inner->addSpacing(8);
    inner->addWidget(m);
  }
  inner->addSpacing(4);
  const auto joined = [this] {
    const auto parts = partsOf(preview_.variant);
    QStringList texts;
    for (const auto& p : parts) texts << cardString(p);
    return texts.join(QStringLiteral("\n\n"));
  };
  auto* text = new PreviewParagraphs(joined(), v.media.empty(), bubble);
  inner->addWidget(text);
  textUpdates_.push_back(
      [this, text, joined] { text->setText(joined(), preview_.variant.media.empty()); });
  inner->addSpacing(4);
  auto* now = previewMutedLabel(QStringLiteral("now"), 10.5, bubble);
  inner->addWidget(now, 0, Qt::AlignRight);
  row->addWidget(bubble, 1);
  column->addLayout(row);
}

void PreviewCard::buildBlog(QVBoxLayout* column) {
  const auto& v = preview_.variant;
  // An article's lead picture is its cover, which the blogs send as the feature image; its
  // photos in the body stay in the body.
  const MediaAttachment* cover = nullptr;
  if (v.article) {
    const auto& ref = v.article->cover;
    const auto found = std::find_if(v.media.begin(), v.media.end(), [&](const auto& m) {
      return ref && m.id == ref->mediaId && m.isImage();
    });
    if (found != v.media.end()) cover = &*found;
  } else if (!v.media.empty() && !isTextCardPlaceholder(v.media.front())) {
    cover = &v.media.front();
  }
  if (QWidget* m = cover       ? new MediaGrid({*cover}, 1e6, body_)
                   : v.article ? nullptr
                               : mediaOf(v.media, 280, body_)) {
    column->addWidget(m);
    column->addSpacing(12);
  }
  const auto titleOf = [this] {
    const auto& variant = preview_.variant;
    if (variant.title && !variant.title->empty()) return cardString(*variant.title);
    return firstLineOf(variant.text).value_or(QStringLiteral("Untitled"));
  };
  const auto bodyOf = [this] {
    const auto& variant = preview_.variant;
    return variant.article ? articleWords(*variant.article).text : cardString(variant.text);
  };
  const auto minutesOf = [this] {
    const auto& variant = preview_.variant;
    return variant.article ? articleWords(*variant.article).minutes
                           : readingMinutes(cardString(variant.text));
  };
  auto* title = plainLabel(new QLabel(titleOf(), body_));
  title->setObjectName(QStringLiteral("preview-blog-title"));
  title->setWordWrap(true);
  setThemedStyleSheet(title, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-size: 19px; font-weight: 700;").arg(hexColor(tl.text));
  });
  column->addWidget(title);
  column->addSpacing(4);
  const auto byline = [this, minutesOf] {
    return QStringLiteral("By ") + cardString(preview_.account.displayName) +
           QStringLiteral(" · ") + QString::number(minutesOf()) + QStringLiteral(" min read");
  };
  const auto subtitleOf = [this] {
    const auto& article = preview_.variant.article;
    return article && article->subtitle ? cardString(*article->subtitle).trimmed() : QString();
  };
  auto* subtitle = previewMutedLabel(subtitleOf(), 14, body_);
  subtitle->setObjectName(QStringLiteral("preview-blog-subtitle"));
  subtitle->setWordWrap(true);
  subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
  subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  subtitle->setVisible(!subtitle->text().isEmpty());
  column->addWidget(subtitle);
  column->addSpacing(4);
  auto* by = previewMutedLabel(byline(), 12, body_);
  by->setObjectName(QStringLiteral("preview-blog-byline"));
  column->addWidget(by);
  column->addSpacing(8);
  const auto excerpt = [bodyOf] {
    const QString b = bodyOf();
    return b.trimmed().isEmpty() ? QStringLiteral("Start writing…") : b;
  };
  auto* text = previewPostText(excerpt(), false, 3, body_);
  column->addWidget(text);
  textUpdates_.push_back([this, title, subtitle, by, text, titleOf, subtitleOf, byline, excerpt] {
    title->setText(titleOf());
    subtitle->setText(subtitleOf());
    subtitle->setVisible(!subtitle->text().isEmpty());
    by->setText(byline());
    setPreviewPostText(text, excerpt(), false);
  });
  if (!v.tags.empty()) {
    column->addSpacing(10);
    auto* tags = new QWidget(body_);
    auto* flow = new FlowLayout(tags, 4, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < v.tags.size() && i < 6; ++i)
      flow->addWidget(
          new StatusPill(cardString(v.tags[i]), Tone::neutral, std::nullopt, true, tags));
    column->addWidget(tags);
  }
}

}  // namespace tolvara
