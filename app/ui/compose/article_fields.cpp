#include "ui/compose/article_fields.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "state/app_services.h"
#include "state/composer/article_mode.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/own_style.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/schedule_sheet.h"
#include "ui/sheets/guide_sheet.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"
#include "widgets/plain_text.h"
#include "widgets/surfaces.h"
#include "widgets/time_formatting.h"

namespace tolvara {

namespace {

QLabel* muted(const QString& text, QWidget* parent) {
  auto* label = plainLabel(new QLabel(text, parent));
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  setTextTone(label, TextTone::muted);
  return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  setTextTone(label, TextTone::text);
  return label;
}

// Sets the field to the stored value only when it differs, so typing never moves the cursor.
void follow(QLineEdit* field, const std::optional<std::string>& value) {
  const QString wanted = qText(value.value_or(""));
  if (field->text() != wanted) field->setText(wanted);
}

std::optional<std::string> unlessBlank(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text.toStdString();
}

const MediaAttachment* mediaById(const std::vector<MediaAttachment>& media, const std::string& id) {
  for (const auto& m : media)
    if (m.id == id) return &m;
  return nullptr;
}

// A field without a frame; the application style sheet gives its colours.
void borderless(QLineEdit* field, int size, int weight) {
  QFont font = field->font();
  font.setPixelSize(size);
  font.setWeight(static_cast<QFont::Weight>(weight));
  field->setFont(font);
  setStyleProperty(field, "tlRole", QStringLiteral("borderless"));
}

}  // namespace

std::vector<QString> articleNetworks(AppServices& services) {
  std::vector<QString> names;
  for (const auto& preview : services.composer()->previews()->previews()) {
    const auto& d = preview.descriptor;
    if (!d.articleFormat || d.articleOptionId) continue;
    const QString name = qText(d.displayName);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

ArticleFieldsPanel::ArticleFieldsPanel(AppServices& services, Choose choose,
                                       ComposerSheetHooks sheets, QWidget* parent)
    : QWidget(parent), services_(services), choose_(std::move(choose)), sheets_(std::move(sheets)) {
  setObjectName(QStringLiteral("article-fields"));
  const TlColors& tl = currentTheme().tl;
  const TypeScale& type = currentTheme().text;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new TlCard(this);
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  auto* notifier = services_.composer()->notifier();
  const auto& state = notifier->state();

  title_ = new QLineEdit(card);
  title_->setObjectName(QStringLiteral("article-title"));
  title_->setPlaceholderText(QStringLiteral("Title"));
  // The field shows no label of its own; its placeholder is not read as a name.
  title_->setAccessibleName(QStringLiteral("Article title"));
  borderless(title_, static_cast<int>(type.titleLarge.size), 700);
  title_->setText(qText(state.title.value_or("")));
  keepControlCharactersOut(title_);
  column->addWidget(title_);
  // What the user types into these fields reaches the previews once typing pauses.
  connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
    services_.composer()->previews()->typed(
        [&] { services_.composer()->notifier()->setTitle(text.toStdString()); });
  });
  connect(title_, &QLineEdit::returnPressed, this, [this] { subtitle_->setFocus(); });

  subtitle_ = new QLineEdit(card);
  subtitle_->setObjectName(QStringLiteral("article-subtitle"));
  subtitle_->setPlaceholderText(QStringLiteral("Subtitle (optional)"));
  subtitle_->setAccessibleName(QStringLiteral("Subtitle (optional)"));
  borderless(subtitle_, 16, 400);
  keepControlCharactersOut(subtitle_);
  column->addWidget(subtitle_);
  connect(subtitle_, &QLineEdit::textEdited, this, [this](const QString& text) {
    auto* n = services_.composer()->notifier();
    const auto& article = n->state().article;
    if (!article) return;
    const auto value = unlessBlank(text);
    services_.composer()->previews()->typed(
        [&] { n->setArticle(article->copyWith({.subtitle = value, .clearSubtitle = !value})); });
  });

  auto* rule = new QFrame(card);
  rule->setFixedHeight(1);
  setStyleProperty(rule, "tlRole", QStringLiteral("divider"));
  column->addWidget(rule);

  toggle_ = new QPushButton(card);
  toggle_->setObjectName(QStringLiteral("article-details-toggle"));
  // Its words are labels of its own, which a screen reader does not read as the button's name.
  toggle_->setAccessibleName(QStringLiteral("Article details"));
  toggle_->setCursor(Qt::PointingHandCursor);
  toggle_->setFlat(true);
  toggle_->setMinimumHeight(44);
  toggle_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
  auto* toggleRow = new QHBoxLayout(toggle_);
  toggleRow->setContentsMargins(16, 0, 16, 0);
  toggleRow->setSpacing(8);
  auto* icon = new QLabel(toggle_);
  icon->setPixmap(iconPixmap(TlIcon::document, 18, tl.textMuted));
  toggleRow->addWidget(icon);
  auto* toggleTitle = new QLabel(QStringLiteral("Article details"), toggle_);
  QFont toggleFont = toggleTitle->font();
  toggleFont.setWeight(QFont::DemiBold);
  toggleTitle->setFont(toggleFont);
  setTextTone(toggleTitle, TextTone::text);
  toggleRow->addWidget(toggleTitle);
  summary_ = new QLabel(toggle_);
  summary_->setObjectName(QStringLiteral("article-details-summary"));
  setTextTone(summary_, TextTone::muted);
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  toggleRow->addWidget(summary_, 1);
  auto* fold = new QLabel(toggle_);
  fold->setObjectName(QStringLiteral("article-details-fold"));
  toggleRow->addWidget(fold);
  for (auto* child : toggle_->findChildren<QLabel*>())
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(toggle_);

  details_ = new QWidget(card);
  details_->setObjectName(QStringLiteral("article-details"));
  auto* d = new QVBoxLayout(details_);
  d->setContentsMargins(16, 4, 16, 12);
  d->setSpacing(12);

  // Cover.
  auto* coverRow = new QHBoxLayout;
  coverRow->setSpacing(12);
  coverBox_ = new QWidget(details_);
  coverBox_->setFixedSize(102, 64);
  new QHBoxLayout(coverBox_);
  coverBox_->layout()->setContentsMargins(0, 0, 0, 0);
  coverRow->addWidget(coverBox_);
  auto* coverText = new QVBoxLayout;
  coverText->addWidget(fieldLabel(QStringLiteral("Cover photo"), details_));
  coverLine_ = muted(QString(), details_);
  coverLine_->setWordWrap(false);
  coverLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  coverText->addWidget(coverLine_);
  coverRow->addLayout(coverText, 1);
  coverChoose_ = makeTextButton(QStringLiteral("Choose"), std::nullopt, details_);
  coverChoose_->setObjectName(QStringLiteral("article-cover-choose"));
  coverRow->addWidget(coverChoose_);
  coverRemove_ = new ToolButton(TlIcon::close, QStringLiteral("No cover photo"), 32, details_);
  coverRemove_->setObjectName(QStringLiteral("article-cover-remove"));
  coverRow->addWidget(coverRemove_);
  d->addLayout(coverRow);
  connect(coverChoose_, &QPushButton::clicked, this, [this] {
    ArticleMediaChooserSetup setup;
    setup.kind = ArticleMediaKind::photo;
    setup.title = QStringLiteral("Choose the cover photo");
    QPointer<ArticleFieldsPanel> self(this);
    const auto chosen = choose_(setup);
    if (!self || !chosen || chosen->empty()) return;
    auto* n = services_.composer()->notifier();
    const auto& article = n->state().article;
    if (!article) return;
    ArticleMediaRef cover{chosen->front(), {}, {}, {}};
    if (article->cover) {
      cover.caption = article->cover->caption;
      cover.credit = article->cover->credit;
    }
    n->setArticle(article->copyWith({.cover = cover}));
  });
  connect(coverRemove_, &QAbstractButton::clicked, this, [this] {
    auto* n = services_.composer()->notifier();
    if (const auto& article = n->state().article)
      n->setArticle(article->copyWith({.clearCover = true}));
  });

  // Excerpt.
  auto* excerptBox = new QVBoxLayout;
  excerptBox->setSpacing(4);
  auto* excerptLabel = fieldLabel(QStringLiteral("Excerpt"), details_);
  excerptBox->addWidget(excerptLabel);
  excerpt_ = new QPlainTextEdit(details_);
  excerptLabel->setBuddy(excerpt_);
  excerpt_->setObjectName(QStringLiteral("article-excerpt"));
  excerpt_->setFixedHeight(72);
  keepControlCharactersOut(excerpt_);
  // An excerpt holds no tab characters: Tab goes on to the next field.
  excerpt_->setTabChangesFocus(true);
  excerptBox->addWidget(excerpt_);
  excerptBox->addWidget(
      muted(QStringLiteral("A short summary for lists, previews and search results"), details_));
  d->addLayout(excerptBox);
  connect(excerpt_, &QPlainTextEdit::textChanged, this, [this] {
    auto* n = services_.composer()->notifier();
    const auto& article = n->state().article;
    if (!article) return;
    const auto value = unlessBlank(excerpt_->toPlainText());
    if (value == article->excerpt) return;
    services_.composer()->previews()->typed(
        [&] { n->setArticle(article->copyWith({.excerpt = value, .clearExcerpt = !value})); });
  });

  // Address ending.
  auto* slugBox = new QVBoxLayout;
  slugBox->setSpacing(4);
  auto* slugLabel = fieldLabel(QStringLiteral("Address ending (slug)"), details_);
  slugBox->addWidget(slugLabel);
  auto* slugRow = new QHBoxLayout;
  slug_ = new QLineEdit(details_);
  slugLabel->setBuddy(slug_);
  slug_->setObjectName(QStringLiteral("article-slug"));
  slug_->setFont(monoFont(13));
  keepControlCharactersOut(slug_);
  slugRow->addWidget(slug_, 1);
  slugFill_ = new ToolButton(TlIcon::compose,
                             QStringLiteral("Edit the address made from the title"), 28, details_);
  slugFill_->setObjectName(QStringLiteral("article-slug-fill"));
  slugRow->addWidget(slugFill_);
  slugBox->addLayout(slugRow);
  slugHelp_ = muted(QString(), details_);
  slugHelp_->setObjectName(QStringLiteral("article-slug-help"));
  slugBox->addWidget(slugHelp_);
  d->addLayout(slugBox);
  const auto storeSlug = [this](const QString& text) {
    auto* n = services_.composer()->notifier();
    const auto& article = n->state().article;
    if (!article) return;
    const auto value = unlessBlank(text);
    n->setArticle(article->copyWith({.slug = value, .clearSlug = !value}));
  };
  connect(slug_, &QLineEdit::textEdited, this, [this, storeSlug](const QString& text) {
    services_.composer()->previews()->typed([&] { storeSlug(text); });
  });
  connect(slugFill_, &QAbstractButton::clicked, this, [this, storeSlug] {
    const QString made =
        qText(slugFromTitle(services_.composer()->notifier()->state().title.value_or("")));
    slug_->setText(made);
    storeSlug(made);
  });

  // Tags.
  auto* tagsColumn = new QVBoxLayout;
  tagsColumn->setSpacing(4);
  tagsColumn->addWidget(fieldLabel(QStringLiteral("Add tags"), details_));
  tagsBox_ = new QWidget(details_);
  tagsFlow_ = new FlowLayout(tagsBox_, 6, 6);
  tagsFlow_->setContentsMargins(0, 0, 0, 0);
  tagsColumn->addWidget(tagsBox_);
  tagInput_ = new QLineEdit(details_);
  tagInput_->setObjectName(QStringLiteral("article-tag-input"));
  tagInput_->setPlaceholderText(QStringLiteral("travel, photography"));
  tagInput_->setAccessibleName(QStringLiteral("Add tags"));
  keepControlCharactersOut(tagInput_);
  tagsColumn->addWidget(tagInput_);
  d->addLayout(tagsColumn);
  connect(tagInput_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (text.contains(QLatin1Char(','))) takeTags(text);
  });
  connect(tagInput_, &QLineEdit::returnPressed, this, [this] { takeTags(tagInput_->text()); });

  // Canonical link.
  auto* canonicalBox = new QVBoxLayout;
  canonicalBox->setSpacing(4);
  auto* canonicalLabel = fieldLabel(QStringLiteral("Canonical URL (optional)"), details_);
  canonicalBox->addWidget(canonicalLabel);
  canonical_ = new QLineEdit(details_);
  canonicalLabel->setBuddy(canonical_);
  canonical_->setObjectName(QStringLiteral("article-canonical"));
  canonical_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  keepControlCharactersOut(canonical_);
  canonicalBox->addWidget(canonical_);
  canonicalBox->addWidget(
      muted(QStringLiteral("Where the article first appeared, so search engines credit that page"),
            details_));
  d->addLayout(canonicalBox);
  connect(canonical_, &QLineEdit::textEdited, this, [this](const QString& text) {
    auto* n = services_.composer()->notifier();
    const auto& article = n->state().article;
    if (!article) return;
    const auto value = unlessBlank(text);
    services_.composer()->previews()->typed([&] {
      n->setArticle(article->copyWith({.canonicalUrl = value, .clearCanonicalUrl = !value}));
    });
  });

  // Publish as.
  d->addSpacing(4);
  d->addWidget(fieldLabel(QStringLiteral("Publish as"), details_));
  auto* statusBox = new QWidget(details_);
  statusBox->setObjectName(QStringLiteral("article-status"));
  auto* statusRow = new QHBoxLayout(statusBox);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->setSpacing(0);
  auto* group = new QButtonGroup(statusBox);
  const char* statusKeys[] = {"article-status-asSet", "article-status-published",
                              "article-status-draft"};
  const char* statusLabels[] = {"As set", "Published", "Draft"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(QString::fromLatin1(statusLabels[i]), statusBox);
    b->setObjectName(QString::fromLatin1(statusKeys[i]));
    b->setCheckable(true);
    b->setMinimumHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    setStyleProperty(b, "tlRole", QStringLiteral("segment"));
    setStyleProperty(b, "tlEdge", QStringLiteral("only"));
    group->addButton(b, i);
    statusRow->addWidget(b, 1);
    statusButtons_.push_back(b);
  }
  d->addWidget(statusBox);
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { setStatus(id); });
  statusNote_ = muted(QString(), details_);
  statusNote_->setObjectName(QStringLiteral("article-status-note"));
  d->addWidget(statusNote_);

  // Schedule.
  d->addSpacing(4);
  auto* scheduleRow = new QHBoxLayout;
  auto* clock = new QLabel(details_);
  clock->setPixmap(iconPixmap(TlIcon::schedule, 18, tl.textMuted));
  scheduleRow->addWidget(clock);
  scheduleLine_ = plainLabel(new QLabel(details_));
  scheduleLine_->setObjectName(QStringLiteral("article-schedule-line"));
  setTextTone(scheduleLine_, TextTone::text);
  scheduleRow->addWidget(scheduleLine_, 1);
  scheduleButton_ = makeTextButton(QStringLiteral("Schedule"), std::nullopt, details_);
  scheduleButton_->setObjectName(QStringLiteral("article-schedule"));
  scheduleRow->addWidget(scheduleButton_);
  d->addLayout(scheduleRow);
  connect(scheduleButton_, &QPushButton::clicked, this, [this] {
    auto* n = services_.composer()->notifier();
    std::optional<QDateTime> initial;
    if (n->state().scheduledAt) initial = toDateTime(*n->state().scheduledAt).toLocalTime();
    QPointer<ArticleFieldsPanel> self(this);
    const auto choice =
        showScheduleSheet(this, initial, TimeFormatting::from(services_.settings()).use24Hour());
    if (!self) return;
    if (choice.kind == ScheduleChoice::Kind::cleared) n->setSchedule(std::nullopt);
    if (choice.kind == ScheduleChoice::Kind::moment)
      n->setSchedule(Timestamp(std::chrono::milliseconds(choice.moment.toMSecsSinceEpoch())));
  });
  column->addWidget(details_);

  connect(toggle_, &QPushButton::clicked, this, [this] {
    unfold_ = !unfolded();
    refresh();
  });
  connect(notifier, &ComposerNotifier::changed, this, &ArticleFieldsPanel::refresh);
  // The cover's empty box and the tag chips carry colours of their own: drawn again in the new
  // theme. Everything else takes its colours from the application style sheet.
  followThemeChanges(this, [this] {
    // No signature is a lone NUL, so both are built again.
    coverSignature_ = tagsSignature_ = QString(QChar(0));
    foldShowsOpen_.reset();
    refresh();
  });
  refresh();
}

bool ArticleFieldsPanel::unfolded() const {
  if (unfold_) return *unfold_;
  const QWidget* win = window();
  return !isCompactWidth(win ? win->width() : width());
}

void ArticleFieldsPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!unfold_ && details_->isVisibleTo(this) != unfolded()) refresh();
}

void ArticleFieldsPanel::refresh() {
  const auto& state = services_.composer()->notifier()->state();
  if (!state.article) return;
  const ArticleDocument& article = *state.article;
  const TlColors& tl = currentTheme().tl;
  follow(title_, state.title);
  follow(subtitle_, article.subtitle);
  follow(slug_, article.slug);
  follow(canonical_, article.canonicalUrl);
  if (excerpt_->toPlainText() != qText(article.excerpt.value_or("")))
    excerpt_->setPlainText(qText(article.excerpt.value_or("")));

  const bool hasCover = article.cover && mediaById(state.media, article.cover->mediaId);
  QStringList parts;
  if (hasCover) parts << QStringLiteral("cover");
  if (article.excerpt && !qText(*article.excerpt).trimmed().isEmpty())
    parts << QStringLiteral("excerpt");
  if (!state.tags.empty())
    parts << QString::number(state.tags.size()) +
                 (state.tags.size() == 1 ? QStringLiteral(" tag") : QStringLiteral(" tags"));
  if (article.status == ArticleStatus::draft) parts << QStringLiteral("draft");
  if (state.scheduledAt) parts << QStringLiteral("scheduled");
  summary_->setText(parts.isEmpty() ? QStringLiteral("Cover, excerpt, address, tags")
                                    : parts.join(QStringLiteral(" · ")));
  const bool open = unfolded();
  details_->setVisible(open);
  // A label given a picture asks for room again, and with it the whole editor is laid out: the
  // chevron is drawn only when it turns or the theme changed, not on every keystroke.
  if (foldShowsOpen_ != open) {
    foldShowsOpen_ = open;
    if (auto* fold = toggle_->findChild<QLabel*>(QStringLiteral("article-details-fold")))
      fold->setPixmap(iconPixmap(open ? TlIcon::chevronUp : TlIcon::chevronDown, 18, tl.textMuted));
  }

  const QString made = qText(slugFromTitle(state.title.value_or("")));
  slug_->setPlaceholderText(made.isEmpty() ? QStringLiteral("made from the title") : made);
  const bool blank = slug_->text().trimmed().isEmpty();
  slugHelp_->setVisible(blank);
  slugHelp_->setText(
      QStringLiteral("Empty: made from the title") +
      (made.isEmpty() ? QString() : QStringLiteral(" (") + made + QStringLiteral(")")));
  slugFill_->setVisible(blank && !made.isEmpty());

  const int status = !article.status ? 0 : *article.status == ArticleStatus::published ? 1 : 2;
  statusButtons_[status]->setChecked(true);
  static const QString notes[] = {
      QStringLiteral("Each blog as its account is set."),
      QStringLiteral("Published on every blog."),
      QStringLiteral("Saved as a draft on the blogs that keep drafts, to publish there yourself.")};
  statusNote_->setText(notes[status]);

  if (state.scheduledAt) {
    scheduleLine_->setText(QStringLiteral("Scheduled for ") +
                           TimeFormatting::from(services_.settings())
                               .scheduled(toDateTime(*state.scheduledAt).toLocalTime()));
    scheduleButton_->setText(QStringLiteral("Change"));
  } else {
    scheduleLine_->setText(QStringLiteral("Goes out when you post"));
    scheduleButton_->setText(QStringLiteral("Schedule"));
  }
  refreshCover();
  refreshTags();
}

void ArticleFieldsPanel::refreshCover() {
  const auto& state = services_.composer()->notifier()->state();
  const auto& article = *state.article;
  const MediaAttachment* cover =
      article.cover ? mediaById(state.media, article.cover->mediaId) : nullptr;
  const QString signature = cover ? qText(cover->id + "#" + cover->path) : QString();
  coverChoose_->setText(cover ? QStringLiteral("Change") : QStringLiteral("Choose"));
  coverRemove_->setVisible(cover != nullptr);
  coverLine_->setText(!cover ? QStringLiteral("Shown above the article and in link previews")
                      : cover->fileName && !cover->fileName->empty() ? qText(*cover->fileName)
                                                                     : QStringLiteral("Photo"));
  if (signature == coverSignature_ && coverBox_->layout()->count() > 0) return;
  coverSignature_ = signature;
  clearLayout(coverBox_->layout());
  const TlColors& tl = currentTheme().tl;
  if (cover) {
    auto* thumb = new MediaThumb(*cover, 64, Radii::circular(10), coverBox_);
    thumb->setFixedSize(102, 64);
    thumb->setSizeShown(false);
    coverBox_->layout()->addWidget(thumb);
  } else {
    auto* box = new QLabel(coverBox_);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(iconPixmap(TlIcon::photo, 22, tl.textMuted));
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2;"
                                      " border-radius: %3px; }")
                           .arg(hexColor(tl.surfaceSunken), hexColor(tl.border))
                           .arg(Radii::circular(10)));
    coverBox_->layout()->addWidget(box);
  }
}

void ArticleFieldsPanel::refreshTags() {
  const auto& tags = services_.composer()->notifier()->state().tags;
  QString signature;
  for (const auto& t : tags) signature += qText(t) + QLatin1Char('\n');
  if (signature == tagsSignature_ && !tagsBox_->findChildren<QWidget*>().isEmpty()) return;
  tagsSignature_ = signature;
  clearLayout(tagsFlow_);
  tagsBox_->setVisible(!tags.empty());
  const TlColors& tl = currentTheme().tl;
  for (const auto& tag : tags) {
    auto* chip = new QWidget(tagsBox_);
    chip->setObjectName(QStringLiteral("article-tag-") + qText(tag));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("%1 { background: %2; border: 1px solid %3;"
                                       " border-radius: %4px; }")
                            .arg(ownStyleSelector(*chip, "QWidget"), hexColor(tl.surfaceSunken),
                                 hexColor(tl.border))
                            .arg(Radii::circular(14)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 2, 4, 2);
    row->setSpacing(4);
    auto* text = plainLabel(new QLabel(qText(tag), chip));
    setTextTone(text, TextTone::text);
    row->addWidget(text);
    auto* remove =
        new ToolButton(TlIcon::close, QStringLiteral("Remove the tag ") + qText(tag), 22, chip);
    remove->setObjectName(QStringLiteral("article-tag-remove-") + qText(tag));
    row->addWidget(remove);
    connect(remove, &QAbstractButton::clicked, this, [this, tag] {
      QPointer<ArticleFieldsPanel> self(this);
      QMetaObject::invokeMethod(
          this,
          [self, tag] {
            if (!self) return;
            auto* n = self->services_.composer()->notifier();
            auto next = n->state().tags;
            next.erase(std::remove(next.begin(), next.end(), tag), next.end());
            n->setTags(next);
          },
          Qt::QueuedConnection);
    });
    tagsFlow_->addWidget(chip);
  }
}

void ArticleFieldsPanel::takeTags(const QString& text) {
  auto* n = services_.composer()->notifier();
  auto tags = n->state().tags;
  bool added = false;
  static const QRegularExpression separators(QStringLiteral("[,\\n]"));
  for (QString piece : text.split(separators)) {
    piece = piece.trimmed();
    if (piece.startsWith(QLatin1Char('#'))) piece = piece.mid(1);
    if (piece.isEmpty()) continue;
    const std::string tag = piece.toStdString();
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) continue;
    tags.push_back(tag);
    added = true;
  }
  tagInput_->clear();
  if (added) n->setTags(tags);
}

void ArticleFieldsPanel::setStatus(int choice) {
  auto* n = services_.composer()->notifier();
  const auto& article = n->state().article;
  if (!article) return;
  if (choice == 0) return n->setArticle(article->copyWith({.clearStatus = true}));
  n->setArticle(
      article->copyWith({.status = choice == 1 ? ArticleStatus::published : ArticleStatus::draft}));
}

// ---- mode switch ----

ArticleModeSwitch::ArticleModeSwitch(AppServices& services, bool marginAbove, QWidget* parent)
    : QWidget(parent), services_(services) {
  setObjectName(QStringLiteral("article-mode"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, marginAbove ? 16 : 0, 0, marginAbove ? 0 : 16);
  column->setSpacing(6);
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("article-mode-switch"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* group = new QButtonGroup(box);
  const auto segment = [&](const QString& label, TlIcon icon, const QString& key) {
    auto* b = new QPushButton(label, box);
    b->setObjectName(key);
    b->setCheckable(true);
    b->setMinimumHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("tlIcon", static_cast<int>(icon));
    // The application style sheet colours it, in whichever theme is in force.
    setStyleProperty(b, "tlRole", QStringLiteral("segment"));
    setStyleProperty(b, "tlEdge", QStringLiteral("only"));
    group->addButton(b);
    row->addWidget(b);
    return b;
  };
  post_ = segment(QStringLiteral("Post"), TlIcon::compose, QStringLiteral("article-mode-post"));
  article_ =
      segment(QStringLiteral("Article"), TlIcon::document, QStringLiteral("article-mode-article"));
  auto* line = new QHBoxLayout;
  line->addWidget(box);
  auto* guide = makeTextButton(QStringLiteral("How articles work"), TlIcon::info, this);
  guide->setObjectName(QStringLiteral("article-guide"));
  connect(guide, &QPushButton::clicked, this, [this] {
    showGuideSheet(this, QStringLiteral("articles"), QStringLiteral("articles.md"));
  });
  line->addSpacing(8);
  line->addWidget(guide);
  line->addStretch(1);
  column->addLayout(line);
  note_ = muted(QString(), this);
  note_->setObjectName(QStringLiteral("article-mode-note"));
  column->addWidget(note_);
  connect(post_, &QPushButton::clicked, this,
          [this] { services_.composer()->notifier()->leaveArticleMode(); });
  connect(article_, &QPushButton::clicked, this,
          [this] { services_.composer()->notifier()->enterArticleMode(); });
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          [this] { refresh(false); });
  connect(services_.composer()->previews(), &ComposerPreviews::changed, this,
          [this] { refresh(true); });
  followThemeChanges(this, [this] { paintIcons(); });
  connect(group, &QButtonGroup::buttonToggled, this, &ArticleModeSwitch::paintIcons);
  refresh(true);
  paintIcons();
}

void ArticleModeSwitch::paintIcons() {
  const TlColors& tl = currentTheme().tl;
  for (QPushButton* b : {post_, article_})
    b->setIcon(iconOf(static_cast<TlIcon>(b->property("tlIcon").toInt()), 16,
                      b->isChecked() ? tl.onAccent : tl.textMuted));
}

void ArticleModeSwitch::refresh(bool networksChanged) {
  const bool isArticle = services_.composer()->notifier()->state().article.has_value();
  if (networksChanged) networks_ = articleNetworks(services_);
  const auto& names = networks_;
  setVisible(isArticle || !names.empty());
  (isArticle ? article_ : post_)->setChecked(true);
  QString words;
  if (names.size() <= 3) {
    QStringList all(names.begin(), names.end());
    words = all.join(QStringLiteral(", "));
  } else {
    words = names[0] + QStringLiteral(", ") + names[1] + QStringLiteral(" and ") +
            QString::number(names.size() - 2) + QStringLiteral(" more");
  }
  if (isArticle) {
    note_->setText(
        names.empty()
            ? QStringLiteral("No selected network takes articles: every network gets "
                             "the short version.")
            : words + (names.size() == 1 ? QStringLiteral(" gets") : QStringLiteral(" get")) +
                  QStringLiteral(" the article. The other networks get its short version."));
  } else {
    note_->setText(QStringLiteral("Write an article for ") + words +
                   QStringLiteral(": headings, photos between paragraphs, a cover and more."));
  }
}

}  // namespace tolvara
