#include "ui/compose/compose_screen.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "brand/platform_tile.h"
#include "media/text_card.h"
#include "media/text_card_view.h"
#include "publish/post_run_claims.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/media_imports.h"
#include "state/providers.h"
#include "state/sign_in_providers.h"
#include "state/sign_in_state.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/composer_action_bar.h"
#include "ui/compose/differentiation_panel.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/media_import_progress.h"
#include "ui/compose/open_in_composer.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/preview_pane.h"
#include "ui/compose/publish_progress_sheet.h"
#include "ui/compose/target_picker.h"
#include "ui/compose/thread_part_editors.h"
#include "ui/sheets/held_copies_dialog.h"
#include "ui/sign_ins/sign_in_risk_notes.h"
#include "widgets/app_backdrop.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_chain.h"
#include "widgets/layout_clearing.h"
#include "widgets/measured_label.h"
#include "widgets/motion.h"
#include "widgets/page_layout.h"
#include "widgets/plain_text.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

Timestamp toTimestamp(const QDateTime& t) {
  return Timestamp(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

QString composeText(const std::string& s) {
  return QString::fromStdString(s);
}

QPushButton* segmentButton(const QString& label, TlIcon icon, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setCheckable(true);
  b->setProperty("composeIcon", static_cast<int>(icon));
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(40);
  return b;
}

void styleSegmentButton(QPushButton* b) {
  const TlColors& tl = currentTheme().tl;
  b->setIcon(iconOf(static_cast<TlIcon>(b->property("composeIcon").toInt()), 18, tl.textMuted));
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                  " border-radius: %4px; font-weight: 600; padding: 0 12px; }"
                                  " QPushButton:checked { background: %5; color: %6;"
                                  " border-color: %5; }")
                       .arg(hexColor(tl.surface), hexColor(tl.text), hexColor(tl.border))
                       .arg(Radii::circular(10))
                       .arg(hexColor(tl.selectedFill()), hexColor(tl.onAccent)));
}

}  // namespace

namespace {
// The pane that comes into view fades in.
void composeFadeIn(QWidget* pane) {
  if (pane->isVisible())
    fadeInWidget(pane, currentTheme().motion(240), QEasingCurve(QEasingCurve::OutCubic));
}
}  // namespace

int ComposeScreen::previewPanelWidthFor(int windowWidth) {
  return std::clamp(static_cast<int>(0.34 * windowWidth), 380, 580);
}

int ComposeScreen::previewPanelWidth() const {
  return previewPanelWidthFor(window() ? window()->width() : width());
}

ComposeScreen::ComposeScreen(AppServices& services, std::optional<QString> postId,
                             ComposeScreenHooks hooks, QWidget* parent)
    : QWidget(parent),
      services_(services),
      routePostId_(std::move(postId)),
      hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("compose-screen"));
  auto* composer = services_.composer();

  writeSide_ = new QWidget(this);
  writeSide_->setObjectName(QStringLiteral("compose-write-side"));
  auto* writeColumn = new QVBoxLayout(writeSide_);
  writeColumn->setContentsMargins(0, 0, 0, 0);
  writeColumn->setSpacing(0);
  body_ = new PageBody(780, writeSide_);
  auto* column = body_->column();

  heading_ = new QWidget;
  auto* headingRow = new QHBoxLayout(heading_);
  headingRow->setContentsMargins(0, 0, 0, 20);
  auto* headingText = new QVBoxLayout;
  eyebrow_ = new QLabel(QStringLiteral("COMPOSE"), heading_);
  eyebrow_->setObjectName(QStringLiteral("compose-eyebrow"));
  headingTitle_ = new QLabel(QStringLiteral("New post"), heading_);
  headingTitle_->setObjectName(QStringLiteral("compose-heading"));
  QFont display(QStringLiteral("Bricolage"));
  display.setPixelSize(32);
  display.setWeight(QFont::Bold);
  headingTitle_->setFont(display);
  headingText->addWidget(eyebrow_);
  headingText->addSpacing(6);
  headingText->addWidget(headingTitle_);
  headingRow->addLayout(headingText, 1);
  discard_ = makeTextButton(QStringLiteral("Discard changes"), TlIcon::close, heading_);
  discard_->setObjectName(QStringLiteral("compose-discard"));
  headingRow->addWidget(discard_, 0, Qt::AlignBottom);
  column->addWidget(heading_);

  picker_ = new TargetPicker(services_, hooks_.sheets);
  connect(picker_, &TargetPicker::addAccountRequested, this,
          [this] { go(QStringLiteral("/accounts/add")); });
  connect(picker_, &TargetPicker::demoRequested, this, [this] {
    if (hooks_.exploreDemo) hooks_.exploreDemo();
  });
  column->addWidget(picker_);
  column->addSpacing(16);
  if (hooks_.sheets.articleModeSwitch) column->addWidget(hooks_.sheets.articleModeSwitch(this));
  editor_ = new EditorCard(services_, hooks_.pickMedia, hooks_.sheets);
  column->addWidget(editor_);
  column->addWidget(new MediaImportProgress(*composer->mediaImports()));
  parts_ = new ThreadPartEditors(services_, hooks_.pickMedia);
  column->addWidget(parts_);
  std::function<void(const TargetPreview&)> customizeVersion;
  if (hooks_.sheets.customizeTarget)
    customizeVersion = [this](const TargetPreview& p) { hooks_.sheets.customizeTarget(this, p); };
  column->addWidget(new DifferentiationPanel(services_, std::move(customizeVersion)));
  // Compact windows have no room for the order button beside the targets: a link under the
  // editor opens the publishing order instead.
  orderLink_ = makeTextButton(QStringLiteral("Publishing order"), TlIcon::arrowDown);
  orderLink_->setObjectName(QStringLiteral("composer-publishing-order"));
  orderLink_->setMinimumSize(48, 48);
  column->addSpacing(8);
  column->addWidget(orderLink_, 0, Qt::AlignLeft);
  connect(orderLink_, &QPushButton::clicked, this, [this] {
    if (hooks_.sheets.showPublishingOrder) hooks_.sheets.showPublishingOrder(this);
  });

  starters_ = new QWidget;
  starters_->setObjectName(QStringLiteral("compose-starters"));
  auto* starterRow = new FlowLayout(starters_, 8, 8);
  starterRow->setContentsMargins(0, 16, 0, 0);
  const auto starter = [&](const QString& label, TlIcon icon, const QString& name) {
    auto* b = new QPushButton(label, starters_);
    b->setObjectName(name);
    b->setProperty("composeIcon", static_cast<int>(icon));
    b->setCursor(Qt::PointingHandCursor);
    starterButtons_.push_back(b);
    starterRow->addWidget(b);
    return b;
  };
  auto* photo =
      starter(QStringLiteral("Post a photo"), TlIcon::photo, QStringLiteral("starter-photo"));
  auto* link =
      starter(QStringLiteral("Share a link"), TlIcon::link, QStringLiteral("starter-link"));
  auto* thread =
      starter(QStringLiteral("Start a thread"), TlIcon::thread, QStringLiteral("starter-thread"));
  column->addWidget(starters_);
  column->addStretch(1);
  writeColumn->addWidget(body_, 1);

  previewPanel_ = new QWidget(this);
  previewPanel_->setObjectName(QStringLiteral("compose-preview-panel"));
  PreviewCard::Customize customize;
  if (hooks_.sheets.customizeTarget)
    customize = [this](const TargetPreview& p) { hooks_.sheets.customizeTarget(this, p); };
  previewPane_ =
      new PreviewPane(services_, std::move(customize), hooks_.sheets.articlePreview, previewPanel_);
  auto* previewOuter = new QVBoxLayout(previewPanel_);
  previewOuter->setContentsMargins(0, 0, 0, 0);
  previewOuter->addWidget(previewPane_);
  previewPanel_->setAttribute(Qt::WA_StyledBackground);

  segments_ = new QWidget(this);
  segments_->setObjectName(QStringLiteral("compose-segments"));
  auto* segmentRow = new QHBoxLayout(segments_);
  writeSegment_ = segmentButton(QStringLiteral("Write"), TlIcon::compose, segments_);
  writeSegment_->setObjectName(QStringLiteral("compose-segment-write"));
  previewSegment_ = segmentButton(QStringLiteral("Preview (0)"), TlIcon::search, segments_);
  previewSegment_->setObjectName(QStringLiteral("compose-segment-preview"));
  auto* group = new QButtonGroup(segments_);
  group->setExclusive(true);
  group->addButton(writeSegment_);
  group->addButton(previewSegment_);
  writeSegment_->setChecked(true);
  segmentRow->addWidget(writeSegment_, 1);
  segmentRow->addWidget(previewSegment_, 1);
  narrowStack_ = new QStackedWidget(this);

  actionBar_ = new ComposerActionBar(*composer->notifier(), *composer->previews(), this);
  actionBar_->setUse24Hour(
      [this] { return TimeFormatting::from(services_.settings()).use24Hour(); });
  // The bar carries the sign-in warning above its own box, across its whole width.
  bottom_ = new QWidget(this);
  bottom_->setObjectName(QStringLiteral("compose-bottom"));
  auto* bottomColumn = new QVBoxLayout(bottom_);
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  bottomColumn->setSpacing(0);
  signInWarning_ = new ComposerSignInWarning([this](const QString& to) { go(to); }, bottom_);
  risks_ = watchComposerSignInRisks(services_, *SignInProviders::of(services_).statuses(), this);
  signInWarning_->watch(risks_);
  bottomColumn->addWidget(signInWarning_);
  bottomColumn->addWidget(actionBar_);

  connect(actionBar_, &ComposerActionBar::saveDraftRequested, this, &ComposeScreen::saveDraft);
  connect(actionBar_, &ComposerActionBar::scheduleRequested, this, &ComposeScreen::schedule);
  connect(actionBar_, &ComposerActionBar::postRequested, this, &ComposeScreen::post);
  connect(actionBar_, &ComposerActionBar::showProblemsRequested, this,
          &ComposeScreen::showProblems);
  connect(writeSegment_, &QPushButton::clicked, this, [this] {
    const bool changed = showingPreview_;
    showingPreview_ = false;
    arrange();
    if (changed) composeFadeIn(writeSide_);
  });
  connect(previewSegment_, &QPushButton::clicked, this, [this] {
    const bool changed = !showingPreview_;
    showingPreview_ = true;
    arrange();
    if (changed) composeFadeIn(previewPanel_);
  });
  connect(discard_, &QPushButton::clicked, this, [this] {
    services_.composer()->notifier()->reset();
    go(QStringLiteral("/compose"));
  });
  connect(photo, &QPushButton::clicked, this,
          [this] { pickAndAttachMedia(this, services_, hooks_.pickMedia, 0); });
  connect(link, &QPushButton::clicked, this, [this] {
    services_.composer()->notifier()->prefill("Worth a read: ");
    editor_->textEdit()->setFocus();
    editor_->textEdit()->moveCursor(QTextCursor::End);
  });
  connect(thread, &QPushButton::clicked, this, [this] {
    services_.composer()->notifier()->addPart();
    editor_->textEdit()->setFocus();
  });
  connect(composer->notifier(), &ComposerNotifier::changed, this, [this] {
    showEditorsFor(services_.composer()->notifier()->state());
    refreshHeading();
  });
  connect(composer->notifier(), &ComposerNotifier::editedPostWentOut, this, [this] {
    showToast(this,
              QStringLiteral("The post you were editing went out meanwhile. Your changes stay "
                             "here; Post now sends them as a new post."),
              TlIcon::info);
  });
  connect(composer->previews(), &ComposerPreviews::changed, this, &ComposeScreen::refreshPreviews);
  connect(services_.posts(), &PostsNotifier::changed, this, [this] {
    refreshHeading();
    takeEditCommand();
  });
  showEditorsFor(composer->notifier()->state());
  refreshHeading();
  refreshPreviews();
  applyColours();
  followThemeChanges(this, [this] { applyColours(); });
  arrange();
  // The picker, the editors and the preview cards are made again as the post changes, each time
  // last in the window: Tab reads the write column down to the actions under it, then the
  // previews beside it.
  keepFocusInLayoutOrder(this);
  takeEditCommand();
}

void ComposeScreen::showEditorsFor(const ComposerState& state) {
  const bool article = state.article.has_value();
  // Most posts are never articles: the article editor is made when the post first becomes one,
  // so the window's first frame does not wait for it. It stays once made.
  if (article && !article_ && hooks_.sheets.articleEditor) {
    article_ = hooks_.sheets.articleEditor(
        this, hooks_.sheets, hooks_.pickMedia ? hooks_.pickMedia : pickMediaFilesFromPlatform);
    auto* column = body_->column();
    column->insertWidget(column->indexOf(editor_) + 1, article_);
  }
  starters_->setVisible(state.isEmpty() && state.additionalParts.empty() && !article);
  // An article is written in the article editor; the plain editor waits for the way back.
  editor_->setVisible(!article || !article_);
  parts_->setVisible(!article || !article_);
  if (article_) article_->setVisible(article);
}

QSize ComposeScreen::minimumSizeHint() const {
  return {0, 0};
}

bool ComposeScreen::event(QEvent* event) {
  // The backdrop lies above the shell; the page learns of it once it has been placed there.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) followBackdrop();
  return QWidget::event(event);
}

void ComposeScreen::followBackdrop() {
  AppBackdrop* backdrop = AppBackdrop::of(this);
  if (backdrop == backdrop_) return;
  if (backdrop_) disconnect(backdrop_, nullptr, this, nullptr);
  backdrop_ = backdrop;
  if (backdrop) connect(backdrop, &AppBackdrop::activeChanged, this, &ComposeScreen::applyColours);
  applyColours();
}

void ComposeScreen::applyColours() {
  const TlColors& tl = currentTheme().tl;
  overBackdrop_ = backdrop_ && backdrop_->active();
  // Text that lies on the page itself (not on a card) reads over the picture.
  const auto onPage = [&](const QColor& colour) {
    return overBackdrop_ ? legibleOverBackdrop(colour, tl) : colour;
  };
  eyebrow_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700;"
                                         " letter-spacing: 1.6px; background: transparent;")
                              .arg(hexColor(onPage(tl.textMuted))));
  headingTitle_->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;").arg(hexColor(onPage(tl.text))));
  orderLink_->setIcon(iconOf(TlIcon::arrowDown, 18, onPage(tl.textMuted)));
  orderLink_->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; }").arg(hexColor(onPage(tl.textMuted))));
  for (auto* b : starterButtons_) {
    b->setIcon(iconOf(static_cast<TlIcon>(b->property("composeIcon").toInt()), 16, tl.textMuted));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                    " border-radius: %4px; padding: 6px 12px; }")
                         .arg(hexColor(tl.textMuted), hexColor(tl.surface), hexColor(tl.border))
                         .arg(Radii::circular(8)));
  }
  // The side panel is a see-through tint of the surface; the seamless look asks for more.
  const QColor panel = withOpacity(tl.surface, tl.seamless ? 0.6 : 0.5);
  previewPanel_->setStyleSheet(QStringLiteral("QWidget#compose-preview-panel { background: %1;"
                                              " border-left: 1px solid %2; }")
                                   .arg(QStringLiteral("rgba(%1,%2,%3,%4)")
                                            .arg(panel.red())
                                            .arg(panel.green())
                                            .arg(panel.blue())
                                            .arg(panel.alpha()),
                                        hexColor(tl.border)));
  styleSegmentButton(writeSegment_);
  styleSegmentButton(previewSegment_);
  refreshPreviews();
}

void ComposeScreen::go(const QString& location) {
  if (hooks_.go) hooks_.go(location);
}

void ComposeScreen::takeEditCommand() {
  if (!routePostId_ || routePostId_ == pendingPostId_) return;
  const auto& posts = services_.posts()->state();
  const auto post = services_.posts()->byId(routePostId_->toStdString());
  if (!post && !posts.loaded) return;
  pendingPostId_ = routePostId_;
  QPointer<ComposeScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    const QString id = *self->pendingPostId_;
    self->pendingPostId_.reset();
    self->routePostId_.reset();
    // Through the one road into the composer: a post that went out opens as a copy, and
    // replacing what was being written offers "Undo".
    if (const auto stored = self->services_.posts()->byId(id.toStdString()))
      openPostInComposer(self, self->services_, *stored);
    else
      showToast(self, QStringLiteral("This post is no longer in TOLVARA"), TlIcon::info);
    self->go(QStringLiteral("/compose"));
  });
}

void ComposeScreen::refreshHeading() {
  const auto& state = services_.composer()->notifier()->state();
  std::optional<Post> stored;
  if (state.editingPostId) stored = services_.posts()->byId(*state.editingPostId);
  const bool editing =
      stored && (stored->status == PostStatus::draft || stored->status == PostStatus::scheduled);
  headingTitle_->setText(!editing ? QStringLiteral("New post")
                         : stored->status == PostStatus::scheduled
                             ? QStringLiteral("Edit scheduled post")
                             : QStringLiteral("Edit draft"));
  discard_->setVisible(editing);
  const bool compact = window() && isCompactWidth(window()->width());
  heading_->setVisible(!compact || editing);
  orderLink_->setVisible(compact && hooks_.sheets.showPublishingOrder &&
                         !services_.accounts()->state().items.empty());
}

void ComposeScreen::refreshPreviews() {
  const auto count = services_.composer()->previews()->previews().size();
  previewSegment_->setText(QStringLiteral("Preview (") + QString::number(count) +
                           QStringLiteral(")"));
}

void ComposeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void ComposeScreen::arrange() {
  const int w = window() ? window()->width() : width();
  const bool wide = isExpandedWidth(w);
  const bool compact = isCompactWidth(w);
  picker_->setGrid(compact);
  refreshHeading();
  auto* layout = qobject_cast<QBoxLayout*>(this->layout());
  if (layout && wide == wide_ && layout->count() > 0) {
    if (wide)
      previewPanel_->setFixedWidth(previewPanelWidthFor(w));
    else
      narrowStack_->setCurrentWidget(showingPreview_ ? previewPanel_ : writeSide_);
    return;
  }
  if (!wide && wide_) showingPreview_ = false;
  wide_ = wide;
  delete this->layout();
  auto* writeColumn = static_cast<QVBoxLayout*>(writeSide_->layout());
  writeColumn->removeWidget(bottom_);
  if (wide) {
    auto* row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    segments_->hide();
    narrowStack_->removeWidget(writeSide_);
    narrowStack_->removeWidget(previewPanel_);
    narrowStack_->hide();
    writeColumn->addWidget(bottom_);
    row->addWidget(writeSide_, 1);
    previewPanel_->setFixedWidth(previewPanelWidthFor(w));
    previewPane_->setListPadding(QMargins(20, 40, 20, 20));
    previewPane_->setHeaderShown(true);
    row->addWidget(previewPanel_);
    writeSide_->show();
    previewPanel_->show();
  } else {
    auto* col = new QVBoxLayout(this);
    col->setSizeConstraint(QLayout::SetNoConstraint);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    segments_->layout()->setContentsMargins(compact ? 16 : 24, 12, compact ? 16 : 24, 8);
    previewPanel_->setMinimumWidth(0);
    previewPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
    previewPane_->setListPadding(QMargins(compact ? 16 : 24, 8, compact ? 16 : 24, 20));
    previewPane_->setHeaderShown(false);
    narrowStack_->addWidget(writeSide_);
    narrowStack_->addWidget(previewPanel_);
    col->addWidget(segments_);
    col->addWidget(narrowStack_, 1);
    col->addWidget(bottom_);
    segments_->show();
    narrowStack_->show();
    writeSegment_->setChecked(!showingPreview_);
    previewSegment_->setChecked(showingPreview_);
    narrowStack_->setCurrentWidget(showingPreview_ ? previewPanel_ : writeSide_);
  }
}

void ComposeScreen::keyPressEvent(QKeyEvent* event) {
  const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (control && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    post();
    return;
  }
  if (control && event->key() == Qt::Key_S) {
    saveDraft();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ComposeScreen::setBusy(bool busy) {
  busy_ = busy;
  actionBar_->setBusy(busy);
}

void ComposeScreen::saveDraft() {
  if (services_.composer()->notifier()->state().isEmpty()) {
    showToast(this, QStringLiteral("Nothing to save yet"), TlIcon::info);
    return;
  }
  QPointer<ComposeScreen> self(this);
  // A failed save keeps the composer as it is, so nothing the user wrote is lost.
  const auto done = [self](std::optional<Post> stored, std::exception_ptr error) {
    if (!self) return;
    if (error || !stored) {
      QString reason;
      try {
        if (error) std::rethrow_exception(error);
      } catch (const HeldCopiesException& held) {
        // A network still holds copies of the post: its own dialog says which, and what to do.
        showHeldCopiesDialog(self, held);
        return;
      } catch (...) {
        reason = failureReason(std::current_exception());
      }
      showToast(self, QStringLiteral("Could not save the draft: ") + reason, TlIcon::error);
      return;
    }
    self->services_.composer()->notifier()->reset();
    showToast(self, QStringLiteral("Saved to drafts"), TlIcon::check, QStringLiteral("View"),
              [self] {
                if (self) self->go(QStringLiteral("/queue"));
              });
  };
  try {
    if (hooks_.saveDraft)
      hooks_.saveDraft(done);
    else
      services_.composer()->actions()->saveDraft(done);
  } catch (...) {
    done(std::nullopt, std::current_exception());
  }
}

// What the schedule sheet needs of the composer: its networks, the times they already carry, and
// the post as it would go out at the chosen times (for the notes).
ScheduleSheetSetup ComposeScreen::scheduleSetup() {
  const auto& state = services_.composer()->notifier()->state();
  const TimeFormatting words = TimeFormatting::from(services_.settings());
  ScheduleSheetSetup setup;
  if (state.scheduledAt) setup.initial = toDateTime(*state.scheduledAt).toLocalTime();
  setup.use24Hour = words.use24Hour();
  setup.exactTimes = words.exact();
  setup.eachTarget = state.schedulesEachTarget();
  setup.notificationHint = hooks_.notificationHint;
  for (const auto& preview : services_.composer()->previews()->previews()) {
    ScheduleRow row;
    row.accountId = preview.account.id;
    row.network = composeText(preview.descriptor.displayName);
    row.who = composeText(preview.account.handle.value_or(preview.account.displayName));
    row.account = preview.account;
    setup.rows.push_back(row);
    if (const auto o = state.overrides.find(row.accountId);
        o != state.overrides.end() && o->second.scheduledAt)
      setup.targetTimes[row.accountId] = toDateTime(*o->second.scheduledAt).toLocalTime();
  }
  // Targets of the edited post that already went out (or were skipped) keep their state.
  std::optional<Post> edited;
  if (state.editingPostId) edited = services_.posts()->byId(*state.editingPostId);
  const auto done = [](TargetStatus s) {
    return s == TargetStatus::published || s == TargetStatus::handedOff ||
           s == TargetStatus::skipped;
  };
  if (edited)
    for (const auto& target : edited->targets)
      if (done(target.status)) setup.doneIds.insert(target.accountId);
  if (hooks_.sheets.scheduleNotes) {
    setup.notes = hooks_.sheets.scheduleNotes;
    auto* notifier = services_.composer()->notifier();
    setup.postAtTheseTimes =
        [notifier, edited, done](
            const QDateTime& when,
            const std::optional<std::map<std::string, QDateTime>>& each) -> std::optional<Post> {
      const auto& now = notifier->state();
      Post post = now.toPost(now.editingPostId.value_or("preview"),
                             toTimestamp(QDateTime::currentDateTimeUtc()), PostStatus::scheduled);
      for (auto& target : post.targets) {
        if (edited)
          if (const auto old = edited->targetFor(target.accountId); old && done(old->status)) {
            target = *old;
            continue;
          }
        target.overrides.scheduledAt.reset();
        if (each)
          if (const auto t = each->find(target.accountId); t != each->end())
            target.overrides.scheduledAt = toTimestamp(t->second);
      }
      post.scheduledAt = toTimestamp(when);
      return post;
    };
  }
  return setup;
}

void ComposeScreen::schedule() {
  const auto ask = hooks_.askSchedule ? hooks_.askSchedule
                                      : [](QWidget* parent, const ScheduleSheetSetup& setup) {
                                          return showScheduleSheet(parent, setup);
                                        };
  QPointer<ComposeScreen> self(this);
  const ScheduleChoice choice = ask(this, scheduleSetup());
  if (!self) return;
  auto* notifier = services_.composer()->notifier();
  switch (choice.kind) {
    case ScheduleChoice::Kind::cancelled:
      return;
    case ScheduleChoice::Kind::cleared:
      notifier->setSchedule(std::nullopt);
      return;
    case ScheduleChoice::Kind::moment:
      if (choice.touchesTargets) {
        std::optional<std::map<std::string, Timestamp>> times;
        if (choice.targetTimes) {
          times.emplace();
          for (const auto& [id, at] : *choice.targetTimes) (*times)[id] = toTimestamp(at);
        }
        notifier->setTargetSchedules(times);
      }
      notifier->setSchedule(toTimestamp(choice.moment));
      // "Schedule for …" in the sheet is the go-ahead: the post goes into the queue now. One
      // that cannot go yet keeps the time, and the bar says what is missing.
      post();
      return;
  }
}

void ComposeScreen::post() {
  const auto& state = services_.composer()->notifier()->state();
  const auto readiness = services_.composer()->previews()->readiness();
  const int total = readiness.ready + readiness.handoff;
  if (total == 0 || readiness.blocked > 0 || state.isEmpty() || busy_) return;
  const bool scheduled = state.scheduledAt.has_value();
  QPointer<ComposeScreen> self(this);
  if (services_.settings().confirmBeforePosting && !scheduled) {
    const QString title = QStringLiteral("Post to ") + QString::number(total) +
                          (total == 1 ? QStringLiteral(" network?") : QStringLiteral(" networks?"));
    const auto confirm = hooks_.confirm
                             ? hooks_.confirm
                             : [](QWidget* parent, const QString& t, const QString& m,
                                  const QString& c) { return confirmDialog(parent, t, m, c); };
    const bool yes = confirm(this, title, QStringLiteral("Your post goes out right away."),
                             QStringLiteral("Post now"));
    if (!yes || !self) return;
  }
  // A scheduled post goes out unattended: sign-ins that would fail by then are asked about.
  if (scheduled) {
    const auto ask = hooks_.confirmSignInRisks
                         ? hooks_.confirmSignInRisks
                         : [](QWidget* parent, const std::vector<SignInRisk>& risks) {
                             return tolvara::confirmSignInRisks(parent, risks);
                           };
    const bool go = ask(this, risks_->risks());
    if (!go || !self) return;
  }
  setBusy(true);
  const auto failed = [self](std::exception_ptr error) {
    if (!self) return;
    try {
      std::rethrow_exception(error);
    } catch (const SchedulePassedException&) {
      showToast(self, QStringLiteral("That time has passed. Pick a new one."), TlIcon::info,
                QStringLiteral("Pick a time"), [self] {
                  if (self) self->schedule();
                });
    } catch (const HeldCopiesException& held) {
      showHeldCopiesDialog(self, held);
    } catch (const PublishRunInProgress& running) {
      // The post is going out in another run; the composer keeps the edit and shows that run.
      const QString route =
          QStringLiteral("/activity/post/") + QString::fromStdString(running.postId());
      showToast(self,
                QStringLiteral("This post is being published now, so it was not sent again. "
                               "Your changes stay here."),
                TlIcon::info, QStringLiteral("Show progress"), [self, route] {
                  if (self) self->go(route);
                });
    } catch (...) {
      showToast(self,
                QStringLiteral("Could not publish: ") + failureReason(std::current_exception()),
                TlIcon::error);
    }
  };
  if (scheduled) {
    const auto done = [self, failed](std::optional<Post> stored, std::exception_ptr error) {
      if (!self) return;
      self->setBusy(false);
      if (error || !stored) {
        failed(error ? error : std::make_exception_ptr(std::runtime_error("nothing was stored")));
        return;
      }
      self->services_.composer()->notifier()->reset();
      self->focusForTheNextPost();
      const auto when = stored->scheduledAt ? TimeFormatting::from(self->services_.settings())
                                                  .scheduled(toDateTime(*stored->scheduledAt))
                                            : QString();
      showToast(self, QStringLiteral("Scheduled for ") + when, TlIcon::check,
                QStringLiteral("View queue"), [self] {
                  if (self) self->go(QStringLiteral("/queue"));
                });
    };
    try {
      if (hooks_.schedule)
        hooks_.schedule(done);
      else
        services_.composer()->actions()->schedule(done);
    } catch (...) {
      done(std::nullopt, std::current_exception());
    }
    return;
  }
  // The run itself is followed on the progress sheet; a failure that stops it is also said here,
  // and the composer keeps the post whenever saving it did not succeed.
  const auto publish =
      hooks_.publishNow
          ? hooks_.publishNow
          : [actions = services_.composer()->actions()](
                std::function<void(std::exception_ptr)> finished) {
              actions->publishNow(
                  [finished](std::optional<Post>, std::exception_ptr error) { finished(error); });
            };
  // A refusal answered at once (another run is publishing this post) opens no progress sheet of
  // its own: the toast leads to that run.
  auto refused = std::make_shared<bool>(false);
  try {
    publish([self, failed, refused](std::exception_ptr error) {
      if (!self) return;
      self->setBusy(false);
      if (isPublishRunInProgress(error)) *refused = true;
      if (error) failed(error);
    });
  } catch (...) {
    setBusy(false);
    failed(std::current_exception());
    return;
  }
  if (*refused) return;
  if (hooks_.showPublishProgress) {
    hooks_.showPublishProgress(this);
  } else {
    PublishProgressSheetHooks sheet;
    sheet.notificationHint = hooks_.notificationHint;
    if (QDialog* shown = showPublishProgress(this, services_, std::move(sheet)))
      connect(shown, &QDialog::finished, this, [self] {
        // After the dialog has handed the focus back: to the Post button it was pressed from,
        // which an emptied composer disables, so Qt would pass it on to the next control.
        QTimer::singleShot(0, self, [self] {
          if (self && self->services_.composer()->notifier()->state().isEmpty())
            self->focusForTheNextPost();
        });
      });
  }
}

void ComposeScreen::focusForTheNextPost() {
  // The composer is empty once a post is in the queue or out: the next one starts in the text.
  if (!editor_ || !editor_->isVisible()) return;
  editor_->textEdit()->setFocus(Qt::OtherFocusReason);
}

void ComposeScreen::showProblems() {
  if (!wide_ && !showingPreview_) {
    showingPreview_ = true;
    arrange();
    composeFadeIn(previewPanel_);
  }
  // The previews that need attention are at hand from the top of the list.
  auto* bar = previewPane_->scrollArea()->verticalScrollBar();
  const int duration = currentTheme().motion(240);
  if (duration <= 0 || bar->value() == 0) {
    bar->setValue(0);
    return;
  }
  auto* scroll = new QPropertyAnimation(bar, "value", bar);
  scroll->setDuration(duration);
  scroll->setStartValue(bar->value());
  scroll->setEndValue(0);
  scroll->setEasingCurve(QEasingCurve::OutCubic);
  scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tolvara
