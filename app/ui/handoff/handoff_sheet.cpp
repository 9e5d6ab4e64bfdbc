#include "ui/handoff/handoff_sheet.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include <algorithm>

#include "adapters/adapter_registry.h"
#include "brand/platform_tile.h"
#include "model/platform_descriptor.h"
#include "platform/clipboard_media.h"
#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/automatic_handoff.h"
#include "state/background.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/own_style.h"
#include "theme/theme.h"
#include "ui/handoff/handoff_sheet_parts.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/external_links.h"
#include "widgets/failure_text.h"
#include "widgets/media_thumb.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

using namespace handoff_sheet_parts;  // the sheet's shared key names

namespace {

QLabel* handoffLabel(const QString& text, bool muted, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (muted) label->setProperty("tlRole", QStringLiteral("muted"));
  return label;
}

}  // namespace

// An icon beside plain text, in a soft tone, with an optional button under the text.
class HandoffCallout : public QFrame {
 public:
  HandoffCallout(const QString& key, QWidget* parent) : QFrame(parent) {
    setObjectName(key);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setFixedSize(18, 18);
    row->addWidget(icon_, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    text_ = handoffLabel({}, false, this);
    text_->setObjectName(key + QStringLiteral("-text"));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(text_);
    buttons_ = new QHBoxLayout;
    buttons_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(buttons_);
    row->addLayout(column, 1);
  }
  void set(const QString& text, TlIcon icon, Tone tone) {
    text_->setText(text);
    const auto& tl = currentTheme().tl;
    const ToneColors colors = toneColors(tone, tl);
    icon_->setPixmap(iconPixmap(icon, 18, colors.color, devicePixelRatioF()));
    setStyleSheet(QStringLiteral("%1 { background: %2; border-radius: %3px; }")
                      .arg(ownStyleSelector(*this, "QFrame"), hexColor(colors.soft))
                      .arg(qRound(Radii::circular(12))));
  }
  QString text() const { return text_->text(); }
  void addButton(QPushButton* button) { buttons_->addWidget(button, 0, Qt::AlignLeft); }

 private:
  QLabel* icon_;
  QLabel* text_;
  QHBoxLayout* buttons_;
};

// The round copy button on a photo: black at 62 %, the accent once copied.
class HandoffPhotoButton : public QAbstractButton {
 public:
  HandoffPhotoButton(int number, int count, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("handoff-copy-photo-%1").arg(number));
    setToolTip(count == 1 ? QStringLiteral("Copy photo")
                          : QStringLiteral("Copy photo %1").arg(number));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(26, 26);
  }
  void setCopied(bool copied) {
    copied_ = copied;
    update();
  }
  bool copied() const { return copied_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& tl = currentTheme().tl;
    painter.setPen(Qt::NoPen);
    painter.setBrush(copied_ ? tl.accent : QColor(0, 0, 0, 158));
    const double radius = Radii::circular(13);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    paintIcon(painter, copied_ ? TlIcon::check : TlIcon::copy,
              QRectF(rect()).adjusted(6, 6, -6, -6), Qt::white);
  }

 private:
  bool copied_ = false;
};

// A numbered step: the number in a 24-pixel circle, then the step.
class HandoffStep : public QWidget {
 public:
  HandoffStep(int number, const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("handoff-step-%1").arg(number));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* circle = new QLabel(QString::number(number), this);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(24, 24);
    circle->setFont(monoFont(12, 700));
    const auto& tl = currentTheme().tl;
    circle->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                              .arg(hexColor(tl.accentSoft), hexColor(tl.accent))
                              .arg(qRound(Radii::circular(12))));
    row->addWidget(circle, 0, Qt::AlignTop);
    QString plain = text;
    plain.remove(QStringLiteral("**"));
    auto* label = handoffLabel(plain, false, this);
    label->setObjectName(objectName() + QStringLiteral("-text"));
    row->addWidget(label, 1);
  }
};

HandoffSheet::HandoffSheet(AppServices& services, ConnectedAccount account, HandoffPlan plan,
                           Post post, PostVariant variant, HandoffSheetHooks hooks, QWidget* parent)
    : QWidget(parent),
      services_(services),
      account_(std::move(account)),
      plan_(std::move(plan)),
      post_(std::move(post)),
      variant_(std::move(variant)),
      hooks_(std::move(hooks)),
      extension_(std::make_unique<ExtensionState>()) {
  setObjectName(QStringLiteral("handoff-sheet"));
  if (!hooks_.openPage) hooks_.openPage = [](const QString& page) { return openWebAddress(page); };
  if (!hooks_.now) hooks_.now = [] { return QDateTime::currentDateTime(); };
  bridge_ = hooks_.bridge ? hooks_.bridge : services_.bridge();

  const auto descriptor = services_.registry()
                              ? services_.registry()->descriptor(account_.platformId)
                              : std::optional<PlatformDescriptor>{};
  network_ = QString::fromStdString(descriptor && !descriptor->displayName.empty()
                                        ? descriptor->displayName
                                        : account_.platformId);
  text_ = QString::fromStdString(plan_.text ? *plan_.text
                                            : plan_.clipboardText.value_or(variant_.text));
  for (const auto& item : plan_.media) {
    if (item.isImage()) photos_.push_back(item);
  }
  pasteItems_ = handoffPasteItems(text_, plan_.snippets, static_cast<int>(photos_.size()));

  // The photos' bytes are read once off the UI thread, so copying one is immediate.
  if (!photos_.empty()) {
    auto library = services_.media();
    runInBackground(
        this,
        [library, photos = photos_] {
          std::map<int, QByteArray> bytes;
          for (int i = 0; i < static_cast<int>(photos.size()); ++i) {
            try {
              const std::string read = library->read(photos[i]);
              bytes[i] = QByteArray(read.data(), static_cast<qsizetype>(read.size()));
            } catch (const std::exception&) {
              // Copying this photo fails later and points to saving instead.
            }
          }
          return bytes;
        },
        [this](std::map<int, QByteArray> bytes) { photoBytes_ = std::move(bytes); });
  }

  extension_->wait = new QTimer(this);
  extension_->wait->setSingleShot(true);
  connect(extension_->wait, &QTimer::timeout, this, [this] {
    const bool posted =
        extension_->last && (extension_->last->posted == BrowserPostState::confirmed ||
                             extension_->last->posted == BrowserPostState::user);
    if (closed_ || !extension_->automaticStarted || posted) return;
    if (extension_->last && extension_->last->automatic == BrowserAutomaticState::countdown) {
      const QString host = hostOf(*extension_->last);
      endAutomatic(QStringLiteral("The TOLVARA extension started posting on ") + host +
                       QStringLiteral(" but did not report back. Check the page; if the post went "
                                      "up, click I posted it."),
                   automaticHandoffNote(*extension_->last, host.toStdString()));
    } else {
      endAutomatic(QStringLiteral("The TOLVARA extension did not report back, so nothing was "
                                  "posted automatically. Check the page, or click Fill in again."),
                   std::nullopt);
    }
  });
  if (bridge_) {
    QPointer<HandoffSheet> self(this);
    extension_->listener = bridge_->addListener({.result =
                                                     [self](const BrowserFillResult& result) {
                                                       if (self) self->onFillResult(result);
                                                     },
                                                 .served =
                                                     [self](const std::string& jobId) {
                                                       if (self) self->onJobServed(jobId);
                                                     }});
    extension_->listening = true;
  }
  lifecycle_ = new AppLifecycleListener(this);
  connect(lifecycle_, &AppLifecycleListener::changed, this,
          [this](AppLifecycleState state) { applicationStateChanged(state); });

  const auto& tl = currentTheme().tl;
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, tl.surface);
  setPalette(palette);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildHeader(layout);
  buildBody(layout);
  buildFooter(layout);
  refresh();
  QTimer::singleShot(0, this, [this] { startAutomatic(); });
}

HandoffSheet::~HandoffSheet() {
  closed_ = true;
  if (bridge_) {
    if (extension_->listening) bridge_->removeListener(extension_->listener);
    if (extension_->jobId) bridge_->clearJob(*extension_->jobId);
  }
}

QSize HandoffSheet::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  if (body_ && body_->widget()) {
    // A scroll area asks for a fixed share of the screen, whatever it holds.
    hint.rheight() += std::max(0, body_->widget()->sizeHint().height() + 2 * body_->frameWidth() -
                                      body_->sizeHint().height());
  }
  return hint;
}

bool HandoffSheet::extensionFills() const {
  if (hooks_.extensionFills) return *hooks_.extensionFills;
  return services_.extensionFillsHandoffs();
}

QStringList HandoffSheet::steps() const {
  if (extensionFills() && plan_.desktopUri && plan_.desktopSteps) {
    const QStringList own = handoffSteps(QString::fromStdString(*plan_.desktopSteps));
    if (!own.isEmpty()) return own;
  }
  return handoffSteps(QString::fromStdString(plan_.steps));
}

bool HandoffSheet::advancesOnReturn() const {
  return services_.settingsNotifier()->state().advanceHandoffOnReturn && !extensionFills() &&
         pasteItems_.size() > 1;
}

// ---- Layout ------------------------------------------------------------------------------

void HandoffSheet::buildHeader(QVBoxLayout* layout) {
  const Theme& theme = currentTheme();
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 20, 24, 12);
  row->setSpacing(12);
  row->addWidget(new PlatformTile(QString::fromStdString(account_.platformId), 48, header));
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* title = handoffLabel(QStringLiteral("Finish on ") + network_, false, header);
  title->setObjectName(QStringLiteral("handoff-title"));
  title->setFont(theme.text.titleLarge.font());
  column->addWidget(title);
  const std::string who =
      account_.handle && !account_.handle->empty() ? *account_.handle : account_.displayName;
  auto* handle = handoffLabel(QString::fromStdString(who), true, header);
  handle->setObjectName(QStringLiteral("handoff-account"));
  column->addWidget(handle);
  row->addLayout(column, 1);
  row->addWidget(new TierBadge(PlatformTier::handoff, false, header), 0, Qt::AlignTop);
  layout->addWidget(header);
}

void HandoffSheet::buildBody(QVBoxLayout* outer) {
  const auto& tl = currentTheme().tl;
  auto* scroll = new QScrollArea(this);
  body_ = scroll;
  scroll->setObjectName(QStringLiteral("handoff-body"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("handoff-body-content"));
  content->setStyleSheet(
      QStringLiteral("QWidget#handoff-body-content { background: %1; }").arg(hexColor(tl.surface)));
  scroll->setWidget(content);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->setSpacing(0);

  // The text to paste, beside its copy button.
  auto* well = new TlWell(false, content);
  well->setObjectName(QStringLiteral("handoff-text-well"));
  auto* wellRow = new QHBoxLayout(well);
  wellRow->setContentsMargins(16, 12, 8, 12);
  wellRow->setSpacing(8);
  auto* textScroll = new QScrollArea(well);
  textScroll->setFrameShape(QFrame::NoFrame);
  textScroll->setWidgetResizable(true);
  textScroll->setMaximumHeight(160);
  textScroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { "
                     "background: transparent; }"));
  auto* text = handoffLabel(text_.isEmpty() ? QStringLiteral("(no text)") : text_, text_.isEmpty(),
                            textScroll);
  text->setObjectName(QStringLiteral("handoff-text"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  textScroll->setWidget(text);
  wellRow->addWidget(textScroll, 1);
  copyTextButton_ = new ToolButton(TlIcon::copy, QStringLiteral("Copy text"), 38, well);
  copyTextButton_->setObjectName(QStringLiteral("handoff-copy-text"));
  connect(copyTextButton_, &QAbstractButton::clicked, this, [this] { copyText(false); });
  wellRow->addWidget(copyTextButton_, 0, Qt::AlignTop);
  layout->addWidget(well);

  // One row per snippet.
  if (!plan_.snippets.empty()) {
    layout->addSpacing(20);
    for (int i = 0; i < static_cast<int>(plan_.snippets.size()); ++i) {
      const auto& snippet = plan_.snippets[i];
      if (i > 0) layout->addSpacing(8);
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      auto* column = new QVBoxLayout;
      column->setSpacing(2);
      const QString label = QString::fromStdString(snippet.label);
      column->addWidget(handoffLabel(label, true, content));
      auto* value = handoffLabel(QString::fromStdString(snippet.text), false, content);
      value->setObjectName(QStringLiteral("handoff-snippet-%1-text").arg(i));
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      column->addWidget(value);
      row->addLayout(column, 1);
      auto* button = new ToolButton(TlIcon::copy, QStringLiteral("Copy ") + label, 34, content);
      button->setObjectName(QStringLiteral("handoff-copy-snippet-%1").arg(i));
      connect(button, &QAbstractButton::clicked, this, [this, i] {
        copySnippet(i, false);
        refresh();
      });
      snippetButtons_.push_back(button);
      row->addWidget(button, 0, Qt::AlignTop);
      layout->addLayout(row);
    }
  }

  // The media strip, with a copy button on each photo.
  if (plan_.hasMedia()) {
    layout->addSpacing(20);
    auto* strip = new QScrollArea(content);
    strip->setObjectName(QStringLiteral("handoff-media"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setFixedHeight(72 + 8);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { "
                       "background: transparent; }"));
    auto* tiles = new QWidget(strip);
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    int photo = 0;
    for (const auto& item : plan_.media) {
      auto* thumb = new MediaThumb(item, 72, std::nullopt, tiles);
      thumb->setFixedSize(72, 72);  // a sound file too takes a square here
      if (item.isImage()) {
        const int index = photo++;
        auto* button = new HandoffPhotoButton(index + 1, static_cast<int>(photos_.size()), thumb);
        button->move(72 - 26 - 4, 4);
        connect(button, &QAbstractButton::clicked, this, [this, index] {
          copyPhoto(index, false);
          refresh();
        });
        photoButtons_.push_back(button);
      }
      row->addWidget(thumb);
    }
    row->addStretch(1);
    strip->setWidget(tiles);
    layout->addWidget(strip);
    if (!photos_.empty()) {
      layout->addSpacing(8);
      auto* hint = handoffLabel(
          QStringLiteral("Copy a photo with its button, then press ") + kHandoffPasteKeys +
              QStringLiteral(" in the composer. If the site does not take pasted photos, use "
                             "Save media to Downloads and drag them in."),
          true, content);
      hint->setObjectName(QStringLiteral("handoff-photo-hint"));
      layout->addWidget(hint);
    }
  }

  // Callouts.
  auto* callouts = new QVBoxLayout;
  callouts->setSpacing(12);
  callouts->setContentsMargins(0, 20, 0, 0);
  if (plan_.note && !plan_.note->empty() && !extensionFills()) {
    auto* note = new HandoffCallout(QStringLiteral("handoff-plan-note"), content);
    note->set(QString::fromStdString(*plan_.note), TlIcon::info, Tone::info);
    callouts->addWidget(note);
  }
  const auto target = post_.targetFor(account_.id);
  if (target && target->handoffNote && !target->handoffNote->empty()) {
    auto* note = new HandoffCallout(QStringLiteral("handoff-target-note"), content);
    note->set(QString::fromStdString(*target->handoffNote), TlIcon::warning, Tone::warning);
    callouts->addWidget(note);
  }
  statusCallout_ = new HandoffCallout(QStringLiteral("handoff-extension-status"), content);
  fillAgainButton_ = makeTextButton(QStringLiteral("Fill in again"), std::nullopt, statusCallout_);
  fillAgainButton_->setObjectName(QStringLiteral("handoff-fill-again"));
  connect(fillAgainButton_, &QPushButton::clicked, this, [this] {
    extension_->wait->stop();
    extension_->last.reset();
    if (extension_->page) sendToExtension(*extension_->page, false);
    refresh();
  });
  statusCallout_->addButton(fillAgainButton_);
  auto* fade = new QGraphicsOpacityEffect(statusCallout_);
  fade->setOpacity(1.0);
  statusCallout_->setGraphicsEffect(fade);
  callouts->addWidget(statusCallout_);
  noticeCallout_ = new HandoffCallout(QStringLiteral("handoff-notice"), content);
  noticeNextButton_ = makeTextButton({}, std::nullopt, noticeCallout_);
  noticeNextButton_->setObjectName(QStringLiteral("handoff-notice-next"));
  connect(noticeNextButton_, &QPushButton::clicked, this, [this] { advance(); });
  noticeCallout_->addButton(noticeNextButton_);
  callouts->addWidget(noticeCallout_);
  layout->addLayout(callouts);

  // The numbered steps.
  const QStringList stepTexts = steps();
  if (!stepTexts.isEmpty()) {
    layout->addSpacing(20);
    auto* stepsBox = new QWidget(content);
    stepsBox->setObjectName(QStringLiteral("handoff-steps"));
    auto* column = new QVBoxLayout(stepsBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (int i = 0; i < stepTexts.size(); ++i) {
      column->addWidget(new HandoffStep(i + 1, stepTexts[i], stepsBox));
    }
    layout->addWidget(stepsBox);
  }

  // The actions. The composer button gives way to automatic posting; the network's own page
  // stays within reach.
  layout->addSpacing(16);
  auto* actions = new QVBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(8);
  const bool extensionPage = extensionFills() && plan_.desktopUri.has_value();
  const bool composerLink = plan_.intentUri.has_value();
  if (extensionPage || composerLink) {
    composerButton_ =
        makeFilledButton(QStringLiteral("Open ") + network_ + QStringLiteral(" composer"),
                         TlIcon::external, content);
    composerButton_->setObjectName(QStringLiteral("handoff-open-composer"));
    connect(composerButton_, &QPushButton::clicked, this, [this] { openComposer(); });
    actions->addWidget(composerButton_);
  }
  if (plan_.webAddress && (composerLink || !extensionPage)) {
    const QString label = QStringLiteral("Open ") + network_;
    auto* web = composerLink ? makeOutlinedButton(label, TlIcon::globe, content)
                             : makeFilledButton(label, TlIcon::globe, content);
    web->setObjectName(QStringLiteral("handoff-open-web"));
    connect(web, &QPushButton::clicked, this, [this] { openWeb(); });
    actions->addWidget(web);
  }
  layout->addLayout(actions);
  // There is no share sheet on this desktop: saving the media takes its place.
  if (pasteItems_.size() > 1) {
    layout->addSpacing(8);
    copyNextButton_ = makeOutlinedButton({}, TlIcon::copy, content);
    copyNextButton_->setObjectName(QStringLiteral("handoff-copy-next"));
    connect(copyNextButton_, &QPushButton::clicked, this, [this] { copyNext(); });
    layout->addWidget(copyNextButton_);
  }
  if (plan_.hasMedia()) {
    layout->addSpacing(8);
    saveButton_ = makeOutlinedButton({}, TlIcon::download, content);
    saveButton_->setObjectName(QStringLiteral("handoff-save-media"));
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveMedia(); });
    layout->addWidget(saveButton_);
  }
  if (!extensionFills() && pasteItems_.size() > 1) {
    layout->addSpacing(8);
    auto* toggle = new QCheckBox(QStringLiteral("Copy the next part when I come back"), content);
    toggle->setObjectName(QStringLiteral("handoff-advance-on-return"));
    toggle->setChecked(services_.settingsNotifier()->state().advanceHandoffOnReturn);
    QPointer<QCheckBox> guard(toggle);
    connect(toggle, &QCheckBox::toggled, this, [this, guard](bool on) {
      services_.settingsNotifier()->update(
          [on](const AppSettings& current) {
            AppSettings next = current;
            next.advanceHandoffOnReturn = on;
            return next;
          },
          [this, guard, on](const std::optional<QString>& error) {
            if (!error) {
              refresh();
              return;
            }
            if (guard) {
              const QSignalBlocker block(guard);
              guard->setChecked(!on);
            }
            showToast(this, QStringLiteral("Could not save the setting: ") + *error, TlIcon::error);
          });
    });
    layout->addWidget(toggle);
  }

  // Where to get the extension.
  const bool listening = bridge_ && bridge_->running();
  if (!services_.isDemo() && listening && !(bridge_ && bridge_->firstChoice()) &&
      (composerLink || plan_.webAddress)) {
    layout->addSpacing(16);
    extensionHint_ = new QWidget(content);
    extensionHint_->setObjectName(QStringLiteral("handoff-extension-hint"));
    auto* row = new QHBoxLayout(extensionHint_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(extensionHint_);
    icon->setPixmap(iconPixmap(TlIcon::info, 16, tl.textMuted, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(handoffLabel(QStringLiteral("Get the TOLVARA browser extension to fill this in "
                                               "for you: Settings > Browser extension."),
                                true, extensionHint_),
                   1);
    auto* guide = makeTextButton(QStringLiteral("Guide"), std::nullopt, extensionHint_);
    guide->setObjectName(QStringLiteral("handoff-extension-guide"));
    connect(guide, &QPushButton::clicked, this, [this] {
      if (hooks_.openGuide) hooks_.openGuide(this);
    });
    row->addWidget(guide, 0, Qt::AlignTop);
    layout->addWidget(extensionHint_);
  }
  layout->addStretch(1);
  outer->addWidget(scroll, 1);
}

void HandoffSheet::buildFooter(QVBoxLayout* layout) {
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(
      QStringLiteral("background: %1;").arg(hexColor(currentTheme().tl.divider)));
  layout->addWidget(divider);
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(20, 12, 20, 16);
  row->setSpacing(8);
  auto* skip = makeTextButton(QStringLiteral("Skip"), std::nullopt, footer);
  skip->setObjectName(QStringLiteral("handoff-skip"));
  connect(skip, &QPushButton::clicked, this, [this] { finish(HandoffChoice::skip); });
  auto* later = makeTextButton(QStringLiteral("Later"), std::nullopt, footer);
  later->setObjectName(QStringLiteral("handoff-later"));
  connect(later, &QPushButton::clicked, this, [this] { finish(HandoffChoice::later); });
  auto* posted = makeFilledButton(QStringLiteral("I posted it"), TlIcon::check, footer);
  posted->setObjectName(QStringLiteral("handoff-posted"));
  connect(posted, &QPushButton::clicked, this, [this] { finish(HandoffChoice::posted); });
  row->addWidget(skip);
  row->addWidget(later);
  row->addStretch(1);
  row->addWidget(posted);
  layout->addWidget(footer);
}

struct HandoffSheet::StatusLine {
  QString text;
  TlIcon icon = TlIcon::info;
  Tone tone = Tone::info;
};

HandoffSheet::StatusLine HandoffSheet::statusLine() const {
  const auto& ext = *extension_;
  if (!ext.jobId) return {};
  const bool posted = ext.last && (ext.last->posted == BrowserPostState::confirmed ||
                                   ext.last->posted == BrowserPostState::user);
  if (ext.outcome && !posted) return {*ext.outcome, TlIcon::warning, Tone::warning};
  const QString browserPart =
      ext.browser ? QStringLiteral(" in ") + QString::fromStdString(*ext.browser) : QString();
  if (!ext.last) {
    return {ext.jobAutomatic ? QStringLiteral("Posting automatically: the TOLVARA extension") +
                                   browserPart + QStringLiteral(" is filling this in…")
                             : QStringLiteral("The TOLVARA extension") + browserPart +
                                   QStringLiteral(" is filling this in…")};
  }
  const BrowserFillResult& last = *ext.last;
  const QString host = hostOf(last);
  switch (last.posted) {
    case BrowserPostState::confirmed:
      return {
          QStringLiteral("Posted on ") + host + QStringLiteral(". Marking this hand-off as done…"),
          TlIcon::check, Tone::success};
    case BrowserPostState::user:
      return {QStringLiteral("You marked it as posted on ") + host +
                  QStringLiteral(". Marking this hand-off as done…"),
              TlIcon::check, Tone::success};
    case BrowserPostState::pressed:
      return {QStringLiteral("Pressed Post on ") + host +
              QStringLiteral(", but the page did not close the composer. Check it there; if the "
                             "post went up, click I posted it.")};
    case BrowserPostState::none:
      break;
  }
  const QString what = handoffFilledWhat(last.text, last.media, plan_.media);
  const QString filledPart = what.isEmpty() ? QString() : QStringLiteral(": ") + what;
  const QString sentence = handoffReportSentence(last.message);
  if (last.automatic == BrowserAutomaticState::countdown) {
    return {QStringLiteral("Filled in on ") + host + filledPart +
                QStringLiteral(". The extension posts it in 3 seconds; Stop on the page keeps it "
                               "unposted."),
            TlIcon::schedule, Tone::info};
  }
  switch (last.status) {
    case BrowserFillStatus::filled: {
      const QString check =
          services_.settingsNotifier()->state().browserQuickPost
              ? QStringLiteral("Check it, then press Ctrl+Enter on the page (or Post).")
              : QStringLiteral("Check it and press Post.");
      return {QStringLiteral("Filled in on ") + host + filledPart + QStringLiteral(". ") + check,
              TlIcon::check, Tone::success};
    }
    case BrowserFillStatus::partial:
      return {QStringLiteral("Partly filled in on ") + host + filledPart + QStringLiteral(".") +
                  sentence + QStringLiteral(" Do the rest with the steps below."),
              TlIcon::warning, Tone::warning};
    case BrowserFillStatus::failed:
      break;
  }
  return {QStringLiteral("The extension could not fill in ") + host + QStringLiteral(".") +
              sentence + QStringLiteral(" Use the steps below."),
          TlIcon::error, Tone::danger};
}

QString HandoffSheet::extensionStatus() const {
  return statusLine().text;
}

void HandoffSheet::refresh() {
  copyTextButton_->setIconKind(textCopied_ ? TlIcon::check : TlIcon::copy);
  copyTextButton_->setToolTip(textCopied_ ? QStringLiteral("Copied") : QStringLiteral("Copy text"));
  copyTextButton_->setSelected(textCopied_);
  for (int i = 0; i < static_cast<int>(snippetButtons_.size()); ++i) {
    const bool copied = copiedSnippets_.contains(i);
    snippetButtons_[i]->setIconKind(copied ? TlIcon::check : TlIcon::copy);
    snippetButtons_[i]->setToolTip(copied ? QStringLiteral("Copied")
                                          : QStringLiteral("Copy ") +
                                                QString::fromStdString(plan_.snippets[i].label));
  }
  for (int i = 0; i < static_cast<int>(photoButtons_.size()); ++i) {
    static_cast<HandoffPhotoButton*>(photoButtons_[i])->setCopied(copiedPhotos_.contains(i));
  }
  const int count = static_cast<int>(pasteItems_.size());
  if (copyNextButton_) {
    const bool allCopied = copiedAny_ && nextItem_ >= count;
    copyNextButton_->setText(allCopied ? QStringLiteral("All copied. Start again with the text")
                                       : QStringLiteral("Copy next: ") +
                                             pasteItems_[nextItem_ % count].label);
  }
  if (saveButton_) {
    saveButton_->setText(savedFolder_ ? QStringLiteral("Saved: open again")
                                      : QStringLiteral("Save media to Downloads"));
    saveButton_->setEnabled(!saving_);
  }
  if (composerButton_) composerButton_->setVisible(!automaticRunning());
  if (extensionHint_) extensionHint_->setVisible(!extension_->jobId);

  noticeCallout_->setVisible(!notice_.isEmpty());
  if (!notice_.isEmpty()) noticeCallout_->set(notice_, TlIcon::copy, Tone::accent);
  const int after = lastCopied_ + 1;
  const bool hasNext = advancesOnReturn() && copiedAny_ && after < count;
  noticeNextButton_->setVisible(hasNext);
  if (hasNext) noticeNextButton_->setText(QStringLiteral("Copy next: ") + pasteItems_[after].label);

  const StatusLine status = statusLine();
  if (status.text != statusCallout_->text()) {
    statusCallout_->set(status.text, status.icon, status.tone);
    // A new state fades in over 240 ms.
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(statusCallout_->graphicsEffect())) {
      auto* animation = new QVariantAnimation(fade);
      animation->setDuration(currentTheme().motion(240));
      animation->setStartValue(0.0);
      animation->setEndValue(1.0);
      connect(animation, &QVariantAnimation::valueChanged, fade,
              [fade](const QVariant& value) { fade->setOpacity(value.toDouble()); });
      animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
  statusCallout_->setVisible(!status.text.isEmpty());
  fillAgainButton_->setVisible(extension_->page.has_value() && !automaticRunning());
}

void HandoffSheet::finish(HandoffChoice choice) {
  if (closed_) return;
  closed_ = true;
  extension_->wait->stop();
  Q_EMIT finished(choice);
}

// ---- The dialog --------------------------------------------------------------------------

QDialog* showHandoffSheet(QWidget* parent, AppServices& services, const ConnectedAccount& account,
                          const HandoffPlan& plan, const Post& post, const PostVariant& variant,
                          std::function<void(HandoffAnswer)> done, HandoffSheetHooks hooks) {
  const bool compact = sheetIsCompact(parent);
  auto* dialog = new SheetDialog(parent, compact);
  dialog->setObjectName(QStringLiteral("handoff-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setWindowTitle(QStringLiteral("Hand-off"));
  dialog->setStyleSheet(QStringLiteral("QDialog#handoff-dialog { background: %1; }")
                            .arg(hexColor(currentTheme().tl.surface)));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* sheet = new HandoffSheet(services, account, plan, post, variant, std::move(hooks), dialog);
  layout->addWidget(sheet);
  new ToastHost(dialog);  // the sheet's messages show over the sheet itself
  if (compact) {
    // Room above the sheet keeps the window behind it in sight.
    if (parent) sheet->setMaximumHeight(qRound(parent->window()->height() * 0.9));
  } else {
    const int available = parent ? parent->window()->width() - 16 : 560;
    dialog->resize(std::clamp(available, 320, 560), 720);
    dialog->setMaximumSize(560, 760);
  }
  struct Answer {
    std::function<void(HandoffAnswer)> done;
    std::optional<std::string> note;
    bool answered = false;
    void give(HandoffChoice choice) {
      if (answered) return;
      answered = true;
      if (done) done({choice, note});
    }
  };
  auto answer = std::make_shared<Answer>();
  answer->done = std::move(done);
  QObject::connect(sheet, &HandoffSheet::noteLeft, dialog,
                   [answer](const QString& note) { answer->note = note.toStdString(); });
  QObject::connect(sheet, &HandoffSheet::finished, dialog, [answer, dialog](HandoffChoice choice) {
    answer->give(choice);
    dialog->accept();
  });
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [answer] { answer->give(HandoffChoice::later); });
  // A dialog taken down with its window never finishes: whoever waits still gets an answer.
  QObject::connect(dialog, &QObject::destroyed, [answer] { answer->give(HandoffChoice::later); });
  dialog->open();
  if (compact) dialog->fit();
  return dialog;
}

}  // namespace tolvara
