#include "ui/compose/editor_card.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/own_style.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/audio_quality_option.h"
#include "ui/compose/poll_sheet.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/track_details_row.h"
#include "widgets/buttons.h"
#include "widgets/composer_budget.h"
#include "widgets/layout_clearing.h"
#include "widgets/toast.h"

namespace tolvara {

QString prettyLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return link;
  QString host = url.host();
  if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
  const QString path = url.path();
  QString pathPart;
  if (path.size() > 1) pathPart = path.size() <= 24 ? path : path.left(24) + QStringLiteral("…");
  return host + pathPart;
}

std::optional<QString> normalizedLinkEntry(const QString& entry) {
  QString text = entry.trimmed();
  if (text.isEmpty()) return QString();
  if (!text.contains(QStringLiteral("://"))) text = QStringLiteral("https://") + text;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return std::nullopt;
  if (!url.host().contains(QLatin1Char('.'))) return std::nullopt;
  return url.toString();
}

QStringList committedTags(const QStringList& tags, const QString& field) {
  static const QRegularExpression splitter(QStringLiteral("[\\s,]+"));
  static const QRegularExpression hashes(QStringLiteral("^#+"));
  QStringList out = tags;
  for (QString piece : field.split(splitter, Qt::SkipEmptyParts)) {
    piece.remove(hashes);
    piece = piece.trimmed();
    if (piece.isEmpty()) continue;
    const bool known = std::any_of(out.begin(), out.end(), [&](const QString& t) {
      return t.compare(piece, Qt::CaseInsensitive) == 0;
    });
    if (!known) out << piece;
  }
  return out;
}

bool mediaPerPart(const ComposerState& state, const AppSettings& settings) {
  return !state.additionalParts.empty() && settings.threadMediaLayout == ThreadMediaLayout::perPart;
}

QString pollChipLabel(const PostPoll& poll, bool anyPollNetwork) {
  const QString kind = poll.kind == PollKind::quiz ? QStringLiteral("Quiz")
                       : poll.imageOptions         ? QStringLiteral("Image poll")
                                                   : QStringLiteral("Poll");
  QString label = kind + QStringLiteral(" · ") + QString::number(poll.cleanOptions().size()) +
                  QStringLiteral(" answers");
  if (!anyPollNetwork) label += QStringLiteral(" · no network takes polls");
  return label;
}

QString pollToolTip(const QStringList& pollNetworks) {
  if (pollNetworks.isEmpty()) return QStringLiteral("Poll or quiz");
  return QStringLiteral("Poll or quiz for ") + pollNetworks.join(QStringLiteral(", "));
}

ParagraphMediaRowView paragraphMediaRowView(bool canLink, std::size_t linked, bool thread) {
  ParagraphMediaRowView view;
  if (!canLink && linked == 0) return view;
  view.shown = true;
  if (thread)
    view.text = QStringLiteral("Paragraph links are off in a thread");
  else if (linked == 0)
    view.text = QStringLiteral("No paragraph linked to a photo or video");
  else
    view.text = QString::number(linked) + QStringLiteral(" paragraph") +
                (linked == 1 ? QString() : QStringLiteral("s")) +
                QStringLiteral(" linked to photos or videos");
  view.strong = linked > 0 && !thread;
  if (!thread) {
    view.button = linked == 0 ? QStringLiteral("Link paragraphs to media")
                              : QStringLiteral("Edit paragraph links");
    view.buttonEnabled = canLink;
  }
  return view;
}

namespace {

QLineEdit* plainLine(const QString& name, const QString& hint, int size, int weight,
                     QWidget* parent) {
  auto* line = new QLineEdit(parent);
  line->setObjectName(name);
  line->setPlaceholderText(hint);
  line->setFrame(false);
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(size);
  f.setWeight(static_cast<QFont::Weight>(weight));
  line->setFont(f);
  keepControlCharactersOut(line);
  return line;
}

void stylePlainLine(QLineEdit* line) {
  // The ink and the hint's come from the application's palette, which follows the theme: a colour
  // in the style sheet would turn the hint into that colour at half strength.
  line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
}

QString visibilityLabel(Visibility v) {
  switch (v) {
    case Visibility::public_:
      return QStringLiteral("Public");
    case Visibility::unlisted:
      return QStringLiteral("Unlisted");
    case Visibility::followers:
      return QStringLiteral("Followers only");
    case Visibility::private_:
      return QStringLiteral("Private");
  }
  return {};
}

TlIcon visibilityIcon(Visibility v) {
  switch (v) {
    case Visibility::public_:
      return TlIcon::globe;
    case Visibility::unlisted:
      return TlIcon::link;
    case Visibility::followers:
      return TlIcon::users;
    case Visibility::private_:
      return TlIcon::lock;
  }
  return TlIcon::globe;
}

// A small pill for the link and each hashtag, with a remove mark.
QWidget* metaChip(const QString& name, TlIcon icon, const QString& label, const QColor& colour,
                  std::function<void()> open, std::function<void()> remove) {
  const TlColors& tl = currentTheme().tl;
  auto* chip = new QWidget;
  chip->setObjectName(name);
  chip->setAttribute(Qt::WA_StyledBackground);
  chip->setStyleSheet(QStringLiteral("%1 { background: %2; border: 1px solid %3;"
                                     " border-radius: %4px; }")
                          .arg(ownStyleSelector(*chip, "QWidget"),
                               hexColor(mixColors(tl.surface, colour, 0.14)),
                               hexColor(mixColors(tl.surface, colour, 0.35)))
                          .arg(Radii::circular(999) > 0 ? 13 : 0));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(8, 3, 4, 3);
  row->setSpacing(4);
  auto* iconLabel = new QLabel(chip);
  iconLabel->setPixmap(iconPixmap(icon, 14, colour));
  auto* text = new QPushButton(label, chip);
  text->setObjectName(name + QStringLiteral("-open"));
  text->setFlat(true);
  text->setCursor(Qt::PointingHandCursor);
  text->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-size: 13px;"
                                     " font-weight: 600; background: transparent; }")
                          .arg(hexColor(colour)));
  auto* close = new QPushButton(chip);
  close->setObjectName(name + QStringLiteral("-remove"));
  close->setToolTip(QStringLiteral("Remove"));
  close->setIcon(iconOf(TlIcon::close, 14, colour));
  close->setFixedSize(18, 18);
  close->setFlat(true);
  close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
  row->addWidget(iconLabel);
  row->addWidget(text);
  row->addWidget(close);
  QObject::connect(text, &QPushButton::clicked, chip, std::move(open));
  QObject::connect(close, &QPushButton::clicked, chip, std::move(remove));
  return chip;
}

}  // namespace

EditorCard::EditorCard(AppServices& services, MediaFilePicker picker, ComposerSheetHooks sheets,
                       QWidget* parent)
    : QFrame(parent), services_(services), picker_(std::move(picker)), sheets_(std::move(sheets)) {
  setObjectName(QStringLiteral("editor-card"));
  setAcceptDrops(true);
  auto* notifier = services_.composer()->notifier();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  warningStrip_ = new QWidget(this);
  warningStrip_->setObjectName(QStringLiteral("editor-warning-strip"));
  warningStrip_->setAttribute(Qt::WA_StyledBackground);
  auto* stripRow = new QHBoxLayout(warningStrip_);
  stripRow->setContentsMargins(16, 4, 8, 4);
  stripRow->setSpacing(8);
  warningIcon_ = new QLabel(warningStrip_);
  warning_ = plainLine(QStringLiteral("editor-content-warning"),
                       QStringLiteral("Content warning (shown before the post, where supported)"),
                       15, 600, warningStrip_);
  auto* stripRemove =
      new ToolButton(TlIcon::close, QStringLiteral("Remove content warning"), 32, warningStrip_);
  stripRemove->setObjectName(QStringLiteral("editor-content-warning-remove"));
  stripRow->addWidget(warningIcon_);
  stripRow->addWidget(warning_, 1);
  stripRow->addWidget(stripRemove);
  column->addWidget(warningStrip_);

  titleBox_ = new QWidget(this);
  auto* titleRow = new QHBoxLayout(titleBox_);
  titleRow->setContentsMargins(20, 16, 20, 0);
  title_ = plainLine(QStringLiteral("editor-title"),
                     QStringLiteral("Title (for Reddit, YouTube, blogs…)"), 20, 600, titleBox_);
  title_->setAccessibleName(QStringLiteral("Title"));
  titleRow->addWidget(title_);
  column->addWidget(titleBox_);

  auto* textRow = new QHBoxLayout;
  textRow->setContentsMargins(20, 12, 12, 8);
  textRow->setSpacing(4);
  text_ = new PostTextEdit(isCompactWidth(window() ? window()->width() : 1000) ? 5 : 7, 17, this);
  text_->setObjectName(QStringLiteral("editor-text"));
  text_->setAccessibleName(QStringLiteral("Post text"));
  text_->setPlaceholderText(
      QStringLiteral("What's happening? Write once, TOLVARA adapts it for every network."));
  clear_ = new ToolButton(TlIcon::clear, QStringLiteral("Clear post"), 32, this);
  clear_->setObjectName(QStringLiteral("editor-clear"));
  textRow->addWidget(text_, 1);
  textRow->addWidget(clear_, 0, Qt::AlignTop);
  column->addLayout(textRow);

  chips_ = new QWidget(this);
  chipRow_ = new QHBoxLayout(chips_);
  chipRow_->setContentsMargins(20, 0, 20, 8);
  chipRow_->setSpacing(6);
  column->addWidget(chips_);

  auto* trayBox = new QWidget(this);
  auto* trayRow = new QHBoxLayout(trayBox);
  trayRow->setContentsMargins(16, 4, 16, 8);
  tray_ = new MediaTray(services_, std::nullopt, picker_, trayBox);
  tray_->setSheets(sheets_);
  trayRow->addWidget(tray_);
  column->addWidget(trayBox);
  connect(tray_, &MediaTray::mediaShownChanged, trayBox, &QWidget::setVisible);
  trayBox->setVisible(tray_->hasMedia());

  // Which paragraphs go with which photos and videos; the editor itself is its own sheet.
  paragraphRow_ = new QWidget(this);
  paragraphRow_->setObjectName(QStringLiteral("paragraph-media-row"));
  auto* paragraphLine = new QHBoxLayout(paragraphRow_);
  paragraphLine->setContentsMargins(20, 0, 20, 8);
  paragraphLine->setSpacing(4);
  paragraphIcon_ = new QLabel(paragraphRow_);
  paragraphText_ = new QLabel(paragraphRow_);
  paragraphText_->setObjectName(QStringLiteral("paragraph-media-text"));
  paragraphText_->setFont(currentTheme().text.labelMedium.font());
  paragraphButton_ = makeTextButton(QString(), TlIcon::link, paragraphRow_);
  paragraphButton_->setObjectName(QStringLiteral("paragraph-media-button"));
  paragraphLine->addWidget(paragraphIcon_);
  paragraphLine->addWidget(paragraphText_);
  paragraphLine->addSpacing(4);
  paragraphLine->addWidget(paragraphButton_);
  paragraphLine->addStretch(1);
  column->addWidget(paragraphRow_);
  connect(paragraphButton_, &QPushButton::clicked, this, [this] {
    if (sheets_.showParagraphMedia) sheets_.showParagraphMedia(this);
  });

  trackRow_ = new TrackDetailsRow(services_, sheets_.editTrackDetails, this);
  column->addWidget(trackRow_);
  // How an attached sound file goes out; hidden without one.
  column->addWidget(new AudioQualityOption(services_, this));

  divider_ = new QFrame(this);
  divider_->setFixedHeight(1);
  column->addWidget(divider_);

  auto* toolbar = new QWidget(this);
  toolbar->setObjectName(QStringLiteral("editor-toolbar"));
  auto* toolbarRow = new QHBoxLayout(toolbar);
  toolbarRow->setContentsMargins(10, 6, 10, 6);
  toolbarRow->setSpacing(8);
  // The tools scroll sideways when the card is narrower than all of them.
  auto* toolScroll = new QScrollArea(toolbar);
  toolScroll->setObjectName(QStringLiteral("editor-tools"));
  toolScroll->setFrameShape(QFrame::NoFrame);
  toolScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  toolScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  toolScroll->setWidgetResizable(true);
  toolScroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* tools = new QWidget;
  auto* toolRow = new QHBoxLayout(tools);
  toolRow->setContentsMargins(0, 0, 0, 0);
  toolRow->setSpacing(2);
  const int size = 34;
  toolScroll->setFixedHeight(size);
  const auto tool = [&](TlIcon icon, const QString& tip, const QString& name) {
    auto* b = new ToolButton(icon, tip, size, tools);
    b->setObjectName(name);
    toolRow->addWidget(b);
    return b;
  };
  addMedia_ = tool(TlIcon::photo, QStringLiteral("Add photos, videos or sound"),
                   QStringLiteral("editor-add-media"));
  emoji_ = tool(TlIcon::emoji, QStringLiteral("Emoji, symbols and text styles"),
                QStringLiteral("emoji-button"));
  document_ = tool(TlIcon::document,
                   QStringLiteral("Make a thread from a document (PDF, Word, EPUB, Markdown, "
                                  "text, web page)"),
                   QStringLiteral("editor-document"));
  link_ = tool(TlIcon::link, QStringLiteral("Add a link"), QStringLiteral("editor-link"));
  tags_ = tool(TlIcon::hashtag, QStringLiteral("Hashtags"), QStringLiteral("editor-hashtags"));
  warningToggle_ = tool(TlIcon::warning, QStringLiteral("Content warning"),
                        QStringLiteral("editor-content-warning-toggle"));
  titleToggle_ =
      tool(TlIcon::title, QStringLiteral("Title"), QStringLiteral("editor-title-toggle"));
  poll_ = tool(TlIcon::poll, QStringLiteral("Poll or quiz"), QStringLiteral("editor-poll"));
  // A tool whose sheet this build does not have would only be a button that does nothing.
  if (!sheets_.openEmojiPanel) emoji_->hide();
  if (!sheets_.pickDocumentForThread) document_->hide();
  textCard_ = tool(TlIcon::textCard, QString(), QStringLiteral("text-card-every-network"));
  visibility_ = tool(TlIcon::globe, QString(), QStringLiteral("editor-visibility"));
  // Their tooltips follow the post; the names say what they are.
  textCard_->setAccessibleName(QStringLiteral("Text card"));
  visibility_->setAccessibleName(QStringLiteral("Visibility"));
  toolRow->addStretch(1);
  toolScroll->setWidget(tools);
  toolbarRow->addWidget(toolScroll, 1);
  budget_ = new BudgetIndicator(*services_.composer()->previews(), toolbar);
  toolbarRow->addWidget(budget_);
  column->addWidget(toolbar);

  dropOverlay_ = new QLabel(this);
  dropOverlay_->setObjectName(QStringLiteral("editor-drop-overlay"));
  dropOverlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
  static_cast<QLabel*>(dropOverlay_)->setAlignment(Qt::AlignCenter);
  static_cast<QLabel*>(dropOverlay_)
      ->setText(QStringLiteral("<div style='font-size:18px;font-weight:700'>Drop to attach</div>"
                               "<div>Photos and videos are attached; a document becomes a "
                               "thread</div>"));
  dropOverlay_->hide();

  text_->installEventFilter(this);
  title_->installEventFilter(this);
  warning_->installEventFilter(this);
  // Files dragged over the fields are the card's to attach (the text area gets them through
  // its viewport).
  text_->viewport()->installEventFilter(this);
  lastField_ = text_;
  // What the user types reaches the previews once typing pauses.
  connect(text_, &PostTextEdit::edited, this, [this](const QString& t) {
    services_.composer()->previews()->typed(
        [&] { services_.composer()->notifier()->setText(t.toStdString()); });
  });
  connect(title_, &QLineEdit::textEdited, this, [this](const QString& t) {
    services_.composer()->previews()->typed(
        [&] { services_.composer()->notifier()->setTitle(t.toStdString()); });
  });
  connect(warning_, &QLineEdit::textEdited, this, [this](const QString& t) {
    services_.composer()->previews()->typed(
        [&] { services_.composer()->notifier()->setContentWarning(t.toStdString()); });
  });
  connect(stripRemove, &QAbstractButton::clicked, this, [this] {
    warningShown_ = false;
    warning_->clear();
    services_.composer()->notifier()->setContentWarning(std::nullopt);
  });
  connect(clear_, &QAbstractButton::clicked, this, &EditorCard::clearPost);
  connect(addMedia_, &QAbstractButton::clicked, this,
          [this] { pickAndAttachMedia(this, services_, picker_, 0); });
  connect(emoji_, &QAbstractButton::clicked, this, &EditorCard::openEmojiPanel);
  connect(document_, &QAbstractButton::clicked, this, [this] {
    if (sheets_.pickDocumentForThread) sheets_.pickDocumentForThread(this);
  });
  connect(poll_, &QAbstractButton::clicked, this, &EditorCard::editPoll);
  connect(link_, &QAbstractButton::clicked, this, &EditorCard::editLink);
  connect(tags_, &QAbstractButton::clicked, this, &EditorCard::editTags);
  connect(warningToggle_, &QAbstractButton::clicked, this, [this] {
    warningShown_ = !warningShown_;
    composerChanged();
    if (warningShown_) warning_->setFocus();
  });
  connect(titleToggle_, &QAbstractButton::clicked, this, [this] {
    titleShown_ = !titleShown_;
    composerChanged();
    if (titleShown_) title_->setFocus();
  });
  connect(textCard_, &QAbstractButton::clicked, this, [this] {
    const auto& state = services_.composer()->notifier()->state();
    const bool on = state.textCardEveryNetwork.value_or(services_.settings().textCardEveryNetwork);
    services_.composer()->notifier()->setTextCardEveryNetwork(!on);
  });
  connect(visibility_, &QAbstractButton::clicked, this, &EditorCard::showVisibilityMenu);
  connect(notifier, &ComposerNotifier::changed, this, &EditorCard::composerChanged);
  // The thread media layout decides which media the card's tray shows.
  connect(services_.settingsNotifier(), &SettingsNotifier::changed, this,
          &EditorCard::composerChanged);
  connect(services_.composer()->previews(), &ComposerPreviews::changed, this,
          &EditorCard::previewsChanged);
  applyColours();
  followThemeChanges(this, [this] { applyColours(); });
  copyFromComposer();
  previewsChanged();
}

void EditorCard::applyColours() {
  const TlColors& tl = currentTheme().tl;
  warningStrip_->setStyleSheet(QStringLiteral("QWidget#editor-warning-strip { background: %1;"
                                              " border-top-left-radius: %2px;"
                                              " border-top-right-radius: %2px; }")
                                   .arg(hexColor(tl.warningSoft))
                                   .arg(Radii::circular(20)));
  warningIcon_->setPixmap(iconPixmap(TlIcon::warning, 18, tl.warning));
  stylePlainLine(warning_);
  stylePlainLine(title_);
  paragraphIcon_->setPixmap(iconPixmap(TlIcon::link, 18, tl.textMuted));
  divider_->setStyleSheet(QStringLiteral("background: %1;").arg(hexColor(tl.border)));
  // The text row lies well inside the card's rounded edge, on nothing but its surface.
  text_->setOpaqueBackground(tl.surface);
  dropOverlay_->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: %2; border: 2px solid %2;"
                     " border-radius: %3px; }")
          .arg(QStringLiteral("rgba(%1,%2,%3,235)")
                   .arg(tl.accentSoft.red())
                   .arg(tl.accentSoft.green())
                   .arg(tl.accentSoft.blue()),
               hexColor(tl.accent))
          .arg(Radii::circular(20)));
  // The chips and the paragraph line take their colours when made.
  chipsBuilt_ = false;
  rebuildChips();
  refreshParagraphRow();
  update();
}

void EditorCard::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = Radii::circular(20);
  p.setPen(tl.seamless ? QPen(Qt::NoPen) : QPen(tl.border, 1));
  p.setBrush(tl.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void EditorCard::copyFromComposer() {
  const ComposerState& state = services_.composer()->notifier()->state();
  revision_ = state.revision;
  text_->setTextQuietly(QString::fromStdString(state.text));
  title_->setText(QString::fromStdString(state.title.value_or("")));
  warning_->setText(QString::fromStdString(state.contentWarning.value_or("")));
  titleShown_ = !title_->text().isEmpty();
  warningShown_ = !warning_->text().isEmpty();
  composerChanged();
}

void EditorCard::previewsChanged() {
  anyTitle_ = needsTitle_ = anyWarning_ = false;
  QStringList pollNetworks;
  std::optional<PollRules> rules;
  for (const auto& preview : services_.composer()->previews()->previews()) {
    anyTitle_ = anyTitle_ || preview.descriptor.text.title;
    needsTitle_ = needsTitle_ || preview.descriptor.text.titleRequired;
    anyWarning_ = anyWarning_ || preview.descriptor.text.contentWarnings;
    if (preview.descriptor.pollRules) {
      if (!rules) rules = preview.descriptor.pollRules;
      const QString name = QString::fromStdString(preview.descriptor.displayName);
      if (!pollNetworks.contains(name)) pollNetworks << name;
    }
  }
  const bool pollsChanged = pollNetworks != pollNetworks_;
  pollNetworks_ = pollNetworks;
  pollRules_ = rules;
  if (pollsChanged) chipsBuilt_ = false;  // the poll chip says whether any network takes polls
  composerChanged();
}

void EditorCard::composerChanged() {
  const ComposerState& state = services_.composer()->notifier()->state();
  if (state.revision != revision_) {
    copyFromComposer();
    return;
  }
  if (undoValid_ && !undoValid_()) {
    undoValid_ = {};
    if (auto* host = ToastHost::of(this)) host->hideCurrent();
  }
  const bool titleVisible =
      titleShown_ || (anyTitle_ && (state.artwork.has_value() || needsTitle_));
  titleBox_->setVisible(titleVisible);
  warningStrip_->setVisible(warningShown_);
  clear_->setVisible(state.hasContent());
  const bool perPart = mediaPerPart(state, services_.settingsNotifier()->state());
  addMedia_->setCount(static_cast<int>(perPart ? state.mediaOfPart(0).size() : state.media.size()));
  const auto trayPart = perPart ? std::optional<std::int64_t>(0) : std::nullopt;
  if (tray_->part() != trayPart) tray_->setPart(trayPart);
  link_->setSelected(state.link.has_value() && !state.link->empty());
  tags_->setSelected(!state.tags.empty());
  warningToggle_->setVisible(anyWarning_ || warningShown_);
  warningToggle_->setSelected(warningShown_);
  titleToggle_->setVisible(anyTitle_ || titleShown_);
  titleToggle_->setSelected(titleVisible);
  const bool cardOn =
      state.textCardEveryNetwork.value_or(services_.settings().textCardEveryNetwork);
  textCard_->setVisible(services_.settings().textCards && state.media.empty() &&
                        !state.artwork.has_value());
  textCard_->setSelected(cardOn);
  textCard_->setToolTip(cardOn ? QStringLiteral("The text card goes to every network that takes "
                                                "images: click to use it only where an image is "
                                                "needed")
                               : QStringLiteral("Use the text card on every network"));
  poll_->setVisible(sheets_.editPoll && (!pollNetworks_.isEmpty() || state.poll.has_value()));
  poll_->setSelected(state.poll.has_value());
  poll_->setToolTip(pollToolTip(pollNetworks_));
  visibility_->setIconKind(visibilityIcon(state.visibility));
  visibility_->setToolTip(QStringLiteral("Visibility: ") + visibilityLabel(state.visibility));
  budget_->setCompact(window() && isCompactWidth(window()->width()));
  rebuildChips();
  refreshParagraphRow();
  trackRow_->refresh();
}

void EditorCard::refreshParagraphRow() {
  const ComposerState& state = services_.composer()->notifier()->state();
  // Linking needs several paragraphs and a photo or video; with no media at all there is
  // nothing to link, which spares splitting the text on every keystroke.
  const bool anyMedia = !state.media.empty();
  const bool canLink = anyMedia && state.canLinkParagraphs();
  const std::size_t linked =
      anyMedia || !state.paragraphMedia.empty() ? state.postParagraphMedia().size() : 0;
  const auto view = paragraphMediaRowView(canLink, linked, !state.additionalParts.empty());
  paragraphRow_->setVisible(view.shown);
  if (!view.shown) return;
  const TlColors& tl = currentTheme().tl;
  paragraphText_->setText(view.text);
  paragraphText_->setStyleSheet(
      QStringLiteral("color: %1;").arg(hexColor(view.strong ? tl.text : tl.textFaint)));
  paragraphButton_->setVisible(view.button.has_value() && sheets_.showParagraphMedia);
  if (view.button) paragraphButton_->setText(*view.button);
  paragraphButton_->setEnabled(view.buttonEnabled);
}

void EditorCard::openEmojiPanel() {
  if (!sheets_.openEmojiPanel) return;
  // The field that has the focus now, else the one the user was in last.
  QWidget* focused = window() ? window()->focusWidget() : nullptr;
  if (focused == text_ || focused == title_ || focused == warning_) lastField_ = focused;
  QWidget* field = lastField_ && lastField_->isVisible() ? lastField_ : text_;
  emoji_->setSelected(true);
  QPointer<EditorCard> self(this);
  sheets_.openEmojiPanel(emoji_, field);
  if (self) emoji_->setSelected(false);
}

void EditorCard::editPoll() {
  if (!sheets_.editPoll) return;
  const ComposerState& state = services_.composer()->notifier()->state();
  PollEditorRequest request;
  request.current = state.poll;
  request.rules = pollRules_.value_or(pollRulesWithoutPollNetwork());
  request.networks = pollNetworks_.isEmpty() ? QStringLiteral("networks that take polls")
                                             : pollNetworks_.join(QStringLiteral(", "));
  for (const auto& media : state.media)
    if (media.kind() == MediaKind::image) ++request.photos;
  request.openEmojiPanel = sheets_.openEmojiPanel;
  QPointer<EditorCard> self(this);
  const auto answer = sheets_.editPoll(this, request);
  if (!self || !answer) return;
  const bool empty = answer->options.empty() && answer->kind == PollKind::poll;
  services_.composer()->notifier()->setPoll(empty ? std::nullopt : answer);
}

void EditorCard::rebuildChips() {
  const ComposerState& state = services_.composer()->notifier()->state();
  // Only a change of the link or the tags rebuilds the chips, not every keystroke.
  QString signature = QString::fromStdString(state.link.value_or(""));
  if (state.poll) signature += QLatin1Char('\t') + pollChipLabel(*state.poll, true);
  for (const auto& tag : state.tags) signature += QLatin1Char('\n') + QString::fromStdString(tag);
  if (chipsBuilt_ && signature == chipSignature_) return;
  chipsBuilt_ = true;
  chipSignature_ = signature;
  clearLayout(chipRow_);
  const TlColors& tl = currentTheme().tl;
  const bool hasLink = state.link && !state.link->empty();
  chips_->setVisible(hasLink || !state.tags.empty() || state.poll.has_value());
  if (hasLink)
    chipRow_->addWidget(metaChip(
        QStringLiteral("editor-link-chip"), TlIcon::link,
        prettyLink(QString::fromStdString(*state.link)), tl.accent, [this] { editLink(); },
        [this] { services_.composer()->notifier()->setLink(""); }));
  if (state.poll) {
    const bool anyPollNetwork = !pollNetworks_.isEmpty();
    chipRow_->addWidget(metaChip(
        QStringLiteral("editor-poll-chip"), TlIcon::poll,
        pollChipLabel(*state.poll, anyPollNetwork), anyPollNetwork ? tl.accent : tl.warning,
        [this] { editPoll(); },
        [this] { services_.composer()->notifier()->setPoll(std::nullopt); }));
  }
  for (const auto& tag : state.tags) {
    const QString t = QString::fromStdString(tag);
    chipRow_->addWidget(metaChip(
        QStringLiteral("editor-tag-chip-") + t, TlIcon::hashtag, t, tl.accent,
        [this] { editTags(); },
        [this, tag] {
          auto tags = services_.composer()->notifier()->state().tags;
          tags.erase(std::remove(tags.begin(), tags.end(), tag), tags.end());
          services_.composer()->notifier()->setTags(tags);
        }));
  }
  chipRow_->addStretch(1);
}

void EditorCard::clearPost() {
  auto* notifier = services_.composer()->notifier();
  const auto before = notifier->value();
  notifier->clearPost();
  const auto cleared = notifier->value();
  QPointer<EditorCard> self(this);
  undoValid_ = [notifier, cleared] { return notifier->value() == cleared; };
  showToast(this, QStringLiteral("Post cleared"), TlIcon::info, QStringLiteral("Undo"),
            [self, notifier, before, cleared] {
              if (self) self->undoValid_ = {};
              notifier->undoClearPost(before, cleared);
            });
}

void EditorCard::editLink() {
  const auto& state = services_.composer()->notifier()->state();
  const QString current = QString::fromStdString(state.link.value_or(""));
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("link-dialog"));
  dialog.setWindowTitle(QStringLiteral("Add a link"));
  auto* column = new QVBoxLayout(&dialog);
  auto* heading = new QLabel(QStringLiteral("Add a link"), &dialog);
  heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  auto* explain = new QLabel(
      QStringLiteral("Reddit, Pinterest, Lemmy and blogs use it as the post's link. Everywhere "
                     "else it is added to the text if it is not there"),
      &dialog);
  explain->setWordWrap(true);
  auto* field = new QLineEdit(current, &dialog);
  field->setObjectName(QStringLiteral("link-field"));
  field->setAccessibleName(QStringLiteral("Link"));
  keepControlCharactersOut(field);
  field->setPlaceholderText(QStringLiteral("https://example.com/article"));
  auto* error = new QLabel(&dialog);
  error->setObjectName(QStringLiteral("link-error"));
  setTextTone(error, TextTone::danger);
  auto* row = new QHBoxLayout;
  QPushButton* remove = nullptr;
  if (!current.isEmpty()) {
    remove = new QPushButton(QStringLiteral("Remove"), &dialog);
    remove->setObjectName(QStringLiteral("link-remove"));
    row->addWidget(remove);
  }
  row->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  auto* save = new QPushButton(QStringLiteral("Save"), &dialog);
  save->setObjectName(QStringLiteral("link-save"));
  row->addWidget(cancel);
  row->addWidget(save);
  column->addWidget(heading);
  column->addWidget(explain);
  column->addWidget(field);
  column->addWidget(error);
  column->addLayout(row);
  std::optional<QString> result;
  const auto validate = [&] {
    const auto normal = normalizedLinkEntry(field->text());
    save->setEnabled(normal.has_value());
    error->setText(normal ? QString() : QStringLiteral("That does not look like a web address"));
  };
  validate();
  connect(field, &QLineEdit::textChanged, &dialog, validate);
  connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  const auto accept = [&] {
    if (const auto normal = normalizedLinkEntry(field->text())) {
      result = *normal;
      dialog.accept();
    }
  };
  connect(save, &QPushButton::clicked, &dialog, accept);
  connect(field, &QLineEdit::returnPressed, &dialog, accept);
  if (remove)
    connect(remove, &QPushButton::clicked, &dialog, [&] {
      result = QString();
      dialog.accept();
    });
  dialog.exec();
  if (result) services_.composer()->notifier()->setLink(result->toStdString());
}

void EditorCard::editTags() {
  QStringList tags;
  for (const auto& t : services_.composer()->notifier()->state().tags)
    tags << QString::fromStdString(t);
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("tags-dialog"));
  dialog.setWindowTitle(QStringLiteral("Hashtags"));
  auto* column = new QVBoxLayout(&dialog);
  auto* explain = new QLabel(
      QStringLiteral("Added to the end of the post, or sent as tags where the platform has a "
                     "tags field (YouTube, Tumblr, blogs)."),
      &dialog);
  explain->setWordWrap(true);
  auto* field = new QLineEdit(&dialog);
  field->setObjectName(QStringLiteral("tags-field"));
  field->setAccessibleName(QStringLiteral("Hashtags"));
  keepControlCharactersOut(field);
  field->setPlaceholderText(QStringLiteral("Type a tag and press Enter"));
  auto* list = new QLabel(&dialog);
  list->setObjectName(QStringLiteral("tags-list"));
  const auto show = [&] {
    QStringList shown;
    for (const auto& t : tags) shown << QStringLiteral("#") + t;
    list->setText(shown.isEmpty() ? QStringLiteral("No hashtags yet")
                                  : shown.join(QStringLiteral("  ")));
  };
  show();
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  auto* save = new QPushButton(QStringLiteral("Save"), &dialog);
  save->setObjectName(QStringLiteral("tags-save"));
  save->setAutoDefault(false);
  cancel->setAutoDefault(false);
  row->addWidget(cancel);
  row->addWidget(save);
  column->addWidget(explain);
  column->addWidget(field);
  column->addWidget(list);
  column->addLayout(row);
  const auto commit = [&] {
    tags = committedTags(tags, field->text());
    field->clear();
    show();
  };
  connect(field, &QLineEdit::returnPressed, &dialog, commit);
  connect(field, &QLineEdit::textEdited, &dialog, [&](const QString& t) {
    if (t.endsWith(QLatin1Char(' ')) || t.endsWith(QLatin1Char(','))) commit();
  });
  connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  connect(save, &QPushButton::clicked, &dialog, [&] {
    commit();
    dialog.accept();
  });
  if (dialog.exec() != QDialog::Accepted) return;
  std::vector<std::string> out;
  for (const auto& t : tags) out.push_back(t.toStdString());
  services_.composer()->notifier()->setTags(out);
}

void EditorCard::showVisibilityMenu() {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("visibility-menu"));
  const std::vector<std::pair<Visibility, QString>> values = {
      {Visibility::public_, QStringLiteral("Anyone can see it")},
      {Visibility::unlisted,
       QStringLiteral("Public, but kept out of feeds and search where supported")},
      {Visibility::followers, QStringLiteral("Only your followers, where supported")},
      {Visibility::private_, QStringLiteral("Only you / mentioned people, where supported")}};
  for (const auto& [value, description] : values) {
    auto* action = menu.addAction(iconOf(visibilityIcon(value), 18, currentTheme().tl.text),
                                  visibilityLabel(value) + QStringLiteral(" — ") + description);
    const Visibility v = value;
    connect(action, &QAction::triggered, this,
            [this, v] { services_.composer()->notifier()->setVisibility(v); });
  }
  menu.exec(visibility_->mapToGlobal(QPoint(0, visibility_->height())));
}

void EditorCard::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    if (pasteMedia(this, services_)) return;
  }
  QFrame::keyPressEvent(event);
}

bool EditorCard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
      if (acceptFileDrag(static_cast<QDropEvent*>(event))) return true;
      break;
    case QEvent::DragLeave:
      if (dragging_) dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
      break;
    case QEvent::Drop:
      if (mimeCarriesFiles(static_cast<QDropEvent*>(event)->mimeData())) {
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
      }
      break;
    default:
      break;
  }
  // The emoji panel writes into the field the user was in last.
  if (event->type() == QEvent::FocusIn) lastField_ = static_cast<QWidget*>(watched);
  // The fields would paste text first: a picture on the clipboard is attached instead.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && pasteMedia(this, services_))
    return true;
  return QFrame::eventFilter(watched, event);
}

void EditorCard::dragEnterEvent(QDragEnterEvent* event) {
  acceptFileDrag(event);
}

bool EditorCard::acceptFileDrag(QDropEvent* event) {
  if (!mimeCarriesFiles(event->mimeData())) return false;
  dragging_ = true;
  dropOverlay_->setGeometry(rect());
  dropOverlay_->raise();
  dropOverlay_->show();
  event->acceptProposedAction();
  return true;
}

void EditorCard::dragLeaveEvent(QDragLeaveEvent*) {
  dragging_ = false;
  dropOverlay_->hide();
}

void EditorCard::dropEvent(QDropEvent* event) {
  dragging_ = false;
  dropOverlay_->hide();
  QStringList files;
  for (const auto& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  event->acceptProposedAction();
  dropFiles(files);
}

void EditorCard::dropFiles(const QStringList& files) {
  // Documents become a thread through the import flow; only the first one is read.
  QStringList media;
  std::optional<QString> document;
  for (const auto& f : files) {
    const QString name = f.section(QLatin1Char('/'), -1);
    if (sheets_.isDocument && sheets_.isDocument(name)) {
      if (!document) document = f;
    } else {
      media << f;
    }
  }
  QPointer<EditorCard> self(this);
  if (!media.isEmpty()) attachFiles(this, services_, media, 0);
  if (self && document && sheets_.importDroppedDocument)
    sheets_.importDroppedDocument(this, *document);
}

}  // namespace tolvara
