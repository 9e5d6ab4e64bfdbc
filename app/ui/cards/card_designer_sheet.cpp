#include "ui/cards/card_designer_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "adapters/adapter_registry.h"
#include "media/audio_duration_text.h"
#include "media/audio_plan.h"
#include "media/card_templates.h"
#include "media/text_card.h"
#include "media/text_card_style.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/looks_from_settings.h"
#include "state/providers.h"
#include "state/renditions/card_design_renditions.h"
#include "state/renditions/sound_renditions.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "ui/cards/card_background_sheet.h"
#include "ui/cards/card_designer_parts.h"
#include "ui/cards/card_look.h"
#include "ui/cards/card_presets.h"
#include "ui/cards/font_download_prompts.h"
#include "ui/cards/font_picker_sheet.h"
#include "ui/cards/stored_setting_toast.h"
#include "ui/sheets/sheet_dialog.h"
#include "util/enum_names.h"
#include "util/whitespace.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_chain.h"
#include "widgets/host_window.h"
#include "widgets/selection_marks.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

using namespace card_designer_parts;  // the sheet's shared small helpers

namespace {

// Long before any edit, so the first edit after opening (or after Undo and Redo) is a step.
const Timestamp kLongAgo{std::chrono::seconds(946684800)};

// Asks for a preset's name: the field is focused at once; Enter or "Save" answers its text.
std::optional<QString> askCardPresetName(QWidget* parent, const QString& prefill) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("card-preset-dialog"));
  dialog.setWindowTitle(QStringLiteral("Save as preset"));
  const Theme& theme = currentTheme();
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  column->addWidget(
      makeTextLabel(QStringLiteral("Save as preset"), theme.text.titleLarge, theme.tl.text));
  column->addWidget(
      makeTextLabel(QStringLiteral("Name"), theme.text.labelMedium, theme.tl.textMuted));
  auto* field = new QLineEdit(prefill, &dialog);
  field->setObjectName(QStringLiteral("card-preset-name"));
  field->setAccessibleName(QStringLiteral("Name"));
  column->addWidget(field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, &dialog);
  auto* save = makeFilledButton(QStringLiteral("Save"), std::nullopt, &dialog);
  save->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
  field->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return field->text();
}

// A text input or a held mouse button: the control is in use and must not be built again under
// the user's hands.
bool controlInUse() {
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return true;
  QWidget* focus = QApplication::focusWidget();
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
         qobject_cast<QPlainTextEdit*>(focus);
}

// The settings change that makes new posts start with `json` as their text (or sound) card design.
SettingsNotifier::Change newPostsDesign(const Json& json, bool text) {
  return [json, text](const AppSettings& s) {
    AppSettings::Changes changes;
    if (text) {
      changes.textCardDesign = json;
    } else {
      changes.audioCardDesign = json;
    }
    return s.copyWith(changes);
  };
}

}  // namespace

QString cardDesignerGroupLabel(CardDesignerGroup group) {
  switch (group) {
    case CardDesignerGroup::templates:
      return QStringLiteral("Template");
    case CardDesignerGroup::background:
      return QStringLiteral("Background");
    case CardDesignerGroup::cover:
      return QStringLiteral("Cover");
    case CardDesignerGroup::waveform:
      return QStringLiteral("Waveform");
    case CardDesignerGroup::text:
      return QStringLiteral("Text");
    case CardDesignerGroup::layout:
      return QStringLiteral("Layout");
  }
  return {};
}

QString cardDesignerFrameLabel(CardDesignerFrame frame) {
  switch (frame) {
    case CardDesignerFrame::square:
      return QStringLiteral("Square");
    case CardDesignerFrame::portrait:
      return QStringLiteral("4:5");
    case CardDesignerFrame::story:
      return QStringLiteral("9:16 story");
    case CardDesignerFrame::landscape:
      return QStringLiteral("16:9");
  }
  return {};
}

std::string cardDesignerFrameNetwork(CardDesignerFrame frame) {
  switch (frame) {
    case CardDesignerFrame::square:
      return "bluesky";
    case CardDesignerFrame::portrait:
      return "instagram";
    case CardDesignerFrame::story:
      return "tiktok";
    case CardDesignerFrame::landscape:
      return "youtube";
  }
  return "instagram";
}

QSize cardDesignerFrameSize(CardDesignerFrame frame) {
  switch (frame) {
    case CardDesignerFrame::square:
      return {1080, 1080};
    case CardDesignerFrame::portrait:
      return {1080, 1350};
    case CardDesignerFrame::story:
      return {1080, 1920};
    case CardDesignerFrame::landscape:
      return {1920, 1080};
  }
  return {1080, 1350};
}

CardDesignerSheet::CardDesignerSheet(AppServices& services, CardKind kind, CardDesignerScope scope,
                                     QWidget* parent, Clock clock)
    : QWidget(parent),
      services_(services),
      kind_(kind),
      scope_(scope),
      clock_(std::move(clock)),
      askName_(askCardPresetName),
      lastEdit_(kLongAgo) {
  setObjectName(QStringLiteral("card-designer"));
  const AppSettings& settings = services_.settings();
  const ComposerState& composer = services_.composer()->notifier()->state();
  const bool text = kind_ == CardKind::text;

  // The design in force; one that cannot be read is the classic card.
  std::optional<Json> stored;
  if (scope_ == CardDesignerScope::post) {
    stored = text ? composer.textDesign(settings) : composer.audioDesign(settings);
  } else {
    stored = text ? settings.textCardDesign : settings.audioCardDesign;
  }
  history_.push_back(stored ? CardDesign::tryParse(*stored) : std::nullopt);

  // The frame: a text card of this post opens at the shape of the first network it goes to.
  frame_ = text ? CardDesignerFrame::portrait : CardDesignerFrame::square;
  if (text && scope_ == CardDesignerScope::post) {
    for (const TargetPreview& preview : services_.composer()->previews()->previews()) {
      const MediaAttachment first =
          preview.variant.media.empty() ? MediaAttachment{} : preview.variant.media.front();
      if (!isTextCardPlaceholder(first)) continue;
      const PixelSize size = textCardSize(preview.account.platformId);
      const double w = static_cast<double>(size.width);
      const double h = static_cast<double>(size.height);
      frame_ = h > 1.6 * w ? CardDesignerFrame::story
               : h > w     ? CardDesignerFrame::portrait
                           : CardDesignerFrame::square;
      break;
    }
  }

  context_ = std::unique_ptr<CardDesignerContext>(new CardDesignerContext{
      .services = services_,
      .kind = kind_,
      .scope = scope_,
      .current = [this]() -> const std::optional<CardDesign>& { return current(); },
      .edit = [this](const std::function<CardDesign(CardDesign)>& change) { edit(change); },
      .apply = [this](std::optional<CardDesign> design) { apply(std::move(design)); },
      .block = [this] { return block_; },
      .setBlock = [this](int block) { block_ = block; },
      .layoutElement = [this] { return layoutElement_; },
      .setLayoutElement = [this](int element) { layoutElement_ = element; },
      .frame = [this] { return frame_; },
      .frameNetwork = [this] { return cardDesignerFrameNetwork(frame_); },
      .frameSize = [this] { return cardDesignerFrameSize(frame_); },
      .pickFont =
          [this](QWidget* anchor, const CardTextBlock& block,
                 std::function<void(TextCardFont, std::optional<CaptionFontReference>)> chosen) {
            const auto choice =
                showFontPickerSheet(anchor, services_, FontChoice{block.font, block.customFont},
                                    cardDesignerFrameNetwork(frame_),
                                    QString::fromStdString(std::string(enumLabel(block.role))) +
                                        QStringLiteral(" font"));
            if (choice) chosen(choice->font, choice->custom);
          },
      .openPhotoSheet = [this](QWidget* parent) { openPhotoSheet(parent); },
      .missingFontButton = [this](QWidget* parent, const CaptionFontReference& font) -> QWidget* {
        return new MissingFontDownloadButton(services_, font, parent);
      },
      .rebuild = [this] { scheduleControlsRebuild(); },
  });

  const Theme& theme = currentTheme();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 20, 16, 8);
  headerRow->setSpacing(4);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = makeTextLabel(
      text ? QStringLiteral("Design the text card") : QStringLiteral("Design the audio card"),
      theme.text.titleLarge, theme.tl.text, header);
  title->setObjectName(QStringLiteral("card-designer-title"));
  titles->addWidget(title);
  QString about;
  if (scope_ == CardDesignerScope::defaults) {
    about = QStringLiteral("What new posts start with. Each post can change it.");
  } else if (text) {
    about = QStringLiteral("For every text card of this post.");
  } else {
    about =
        QStringLiteral("The picture of this post's sound file, on networks that take only video.");
  }
  auto* subtitle = mutedLine(about, header);
  subtitle->setObjectName(QStringLiteral("card-designer-subtitle"));
  titles->addWidget(subtitle);
  headerRow->addLayout(titles, 1);
  undo_ = new ToolButton(TlIcon::back, QStringLiteral("Undo"), 36, header);
  undo_->setObjectName(QStringLiteral("card-designer-undo"));
  redo_ = new ToolButton(TlIcon::forward, QStringLiteral("Redo"), 36, header);
  redo_->setObjectName(QStringLiteral("card-designer-redo"));
  connect(undo_, &QAbstractButton::clicked, this, [this] { step(-1); });
  connect(redo_, &QAbstractButton::clicked, this, [this] { step(+1); });
  headerRow->addWidget(undo_, 0, Qt::AlignTop);
  headerRow->addWidget(redo_, 0, Qt::AlignTop);
  root->addWidget(header);

  body_ = new QWidget(this);
  bodyColumn_ = new QVBoxLayout(body_);
  bodyColumn_->setContentsMargins(0, 0, 0, 0);
  bodyColumn_->setSpacing(0);
  root->addWidget(body_, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setProperty("tlRole", QStringLiteral("divider"));
  root->addWidget(divider);
  auto* footer = new QWidget(this);
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(24, 12, 24, 16);
  footerColumn->setSpacing(8);
  resetRow_ = new QHBoxLayout;
  resetRow_->addStretch(1);
  footerColumn->addLayout(resetRow_);
  auto* footerRow = footerRow_ = new QHBoxLayout;
  footerColumn->addLayout(footerRow);
  footerRow->setSpacing(8);
  footerRow->addStretch(1);
  reset_ = makeTextButton(QStringLiteral("Back to the template"), TlIcon::sync, footer);
  reset_->setObjectName(QStringLiteral("card-designer-reset"));
  setTextTone(reset_, TextTone::muted);
  connect(reset_, &QPushButton::clicked, this, [this] {
    if (!current()) return;
    if (const CardTemplate* found = cardTemplateById(current()->templateId)) {
      apply(found->design(kind_));
    }
  });
  footerRow->addWidget(reset_);
  if (scope_ == CardDesignerScope::post) {
    useDefault_ = makeOutlinedButton(QStringLiteral("Use for new posts"), std::nullopt, footer);
    useDefault_->setObjectName(QStringLiteral("card-designer-default"));
    connect(useDefault_, &QPushButton::clicked, this, [this] { useForNewPosts(); });
    footerRow->addWidget(useDefault_);
  }
  auto* done = done_ = makeFilledButton(QStringLiteral("Done"), std::nullopt, footer);
  done->setObjectName(QStringLiteral("card-designer-done"));
  connect(done, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
  footerRow->addWidget(done);
  root->addWidget(footer);

  // The preview follows the post and the settings; presets follow the settings.
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          [this] { refreshPreview(); });
  if (auto* notifier = services_.settingsNotifier()) {
    connect(notifier, &SettingsNotifier::changed, this, [this] {
      refreshPreview();
      refreshPresets();
    });
  }

  refreshHeader();
  refreshFooter();
  // The body is made at the sheet's first size, the preview and the controls again as the design
  // changes: Tab follows the layout through them all the same.
  keepFocusInLayoutOrder(this);
}

CardDesignerSheet::~CardDesignerSheet() = default;

CardPreviewRequest CardDesignerSheet::request(const CardDesign& design) const {
  const AppSettings& settings =
      services_.settingsNotifier() ? services_.settingsNotifier()->state() : services_.settings();
  const ComposerState& composer = services_.composer()->notifier()->state();
  const bool post = scope_ == CardDesignerScope::post;
  CardPreviewRequest r;
  r.design = design;
  r.size = cardDesignerFrameSize(frame_);
  r.network = cardDesignerFrameNetwork(frame_);
  // The story frame keeps clear of the network's own buttons.
  if (frame_ == CardDesignerFrame::story) r.insets = CardSafeInsets{0, 240, 150, 440};
  if (kind_ == CardKind::text) {
    std::string words = post ? trimSpace(composer.joinedParts()) : std::string();
    if (words.empty()) words = "One app, one message, every platform.";
    r.words = words;
    std::optional<std::string> handle;
    for (const ConnectedAccount& account : services_.accounts()->state().items) {
      if (std::find(composer.selected.begin(), composer.selected.end(), account.id) ==
          composer.selected.end()) {
        continue;
      }
      handle = account.handle && !account.handle->empty() ? *account.handle : account.displayName;
      break;
    }
    // The frame's network as the post sends it: its handle and signature choices, else the
    // settings'.
    const auto choice = [&](const ChoiceMap& own, bool fallback) {
      if (!post) return fallback;
      const auto found = own.find(r.network);
      return found != own.end() ? found->second : fallback;
    };
    if (choice(composer.textCardHandle, settings.textCardShowsHandle(r.network))) {
      const std::optional<std::string>& own = post ? composer.textCardStyle.handle : std::nullopt;
      r.handle = own ? *own : handle.value_or("@you");
    }
    r.branded = choice(composer.textCardBranded, settings.textCardBranded(r.network));
    if (post && composer.textCardBackground) {
      r.background = TextCardBackground::tryParse(*composer.textCardBackground);
    }
    return r;
  }
  const std::optional<MediaAttachment> sound = post ? composer.audio() : std::nullopt;
  std::optional<AudioTags> tags;
  QString title;
  if (!sound) {
    tags = AudioTags{
        .title = "Night Drive", .artist = "Your Name", .album = "First Light", .year = 2026};
    title = QStringLiteral("Night Drive");
  } else {
    tags = composer.effectiveAudioTagsOf(sound->id).value_or(AudioTags{});
    title = qText(audioTrackTitle(*sound, composer.title, tags));
  }
  r.texts = audioCardTexts(tags, title);
  if (tags && tags->coverPath && !tags->coverPath->empty()) {
    r.picture = *tags->coverPath;
  } else if (post) {
    for (const MediaAttachment& media : composer.media) {
      if (media.kind() == MediaKind::image && !media.generated) {
        r.picture = media.path;
        break;
      }
    }
  }
  if (sound) {
    r.sound = *sound;
  } else {
    MediaAttachment sample;
    sample.id = "sample";
    sample.path = "sample.mp3";
    sample.mimeType = "audio/mpeg";
    sample.sizeBytes = 3141592;
    sample.fileName = "Night Drive.mp3";
    r.sound = sample;
  }
  return r;
}

CardPreviewRequest CardDesignerSheet::classicRequest() const {
  const AppSettings& settings =
      services_.settingsNotifier() ? services_.settingsNotifier()->state() : services_.settings();
  const ComposerState& composer = services_.composer()->notifier()->state();
  const bool post = scope_ == CardDesignerScope::post;
  CardPreviewRequest r = request(CardDesign{.kind = kind_});
  if (kind_ == CardKind::text) {
    TextCardLook look;
    look.theme =
        post ? composer.textCardTheme.value_or(settings.textCardTheme) : settings.textCardTheme;
    look.font =
        post ? composer.textCardFont.value_or(settings.textCardFont) : settings.textCardFont;
    look.alignment = post ? composer.textCardAlignment.value_or(settings.textCardAlignment)
                          : settings.textCardAlignment;
    look.branded = r.branded;
    look.showsHandle = r.handle.has_value();
    look.byline = r.handle;
    look.style = post ? composer.textCardStyle : newTextCardStyle(settings);
    const std::optional<Json> font =
        post ? composer.cardCustomFont(settings) : std::optional<Json>(settings.textCardCustomFont);
    if (font && font->is_object() && !font->empty()) look.customFont = font;
    r.classic = textCardRenderParameters(r.network, look, false);
    return r;
  }
  // The sound's plain card: its title, the post's first words and the format and length.
  const std::optional<MediaAttachment> sound = post ? composer.audio() : std::nullopt;
  Json classic = Json::object();
  const QString title = r.texts && r.texts->contains(CardBlockRole::title)
                            ? r.texts->at(CardBlockRole::title)
                            : QStringLiteral("Night Drive");
  if (const auto words =
          audioCardFirstWords(post ? composer.joinedParts() : std::string(), title.toStdString())) {
    classic["subtitle"] = *words;
  }
  std::string details = r.sound ? r.sound->audioFormatLabel() : std::string("MP3");
  if (!sound) {
    details += " · " + formatAudioDuration(194000);
  } else if (sound->durationMs) {
    details += " · " + formatAudioDuration(*sound->durationMs);
  }
  classic["details"] = details;
  classic["fit"] = enumNameString(settings.photoFit);
  r.classic = std::move(classic);
  return r;
}

// ---- Steps ----------------------------------------------------------------------------------

void CardDesignerSheet::edit(const std::function<CardDesign(CardDesign)>& change) {
  if (!current()) return;
  apply(change(*current()));
}

void CardDesignerSheet::apply(std::optional<CardDesign> design) {
  const Timestamp now = clock_();
  const bool merge = now - lastEdit_ < kCardDesignerMergeWindow && index_ > 0;
  lastEdit_ = now;
  const bool wasClassic = !current();
  history_.resize(static_cast<std::size_t>(index_) + 1);
  if (merge) {
    history_[static_cast<std::size_t>(index_)] = std::move(design);
  } else {
    history_.push_back(std::move(design));
    index_ = static_cast<int>(history_.size()) - 1;
  }
  write(current());
  afterStep(!wasClassic && current());
}

void CardDesignerSheet::step(int delta) {
  const int last = static_cast<int>(history_.size()) - 1;
  index_ = std::clamp(index_ + delta, 0, last);
  lastEdit_ = kLongAgo;
  write(current());
  afterStep(false);
}

void CardDesignerSheet::write(const std::optional<CardDesign>& design) {
  const Json json = design ? design->toJson() : Json::object();
  const bool text = kind_ == CardKind::text;
  if (scope_ == CardDesignerScope::post) {
    ComposerNotifier* composer = services_.composer()->notifier();
    if (text) {
      composer->setTextCardDesign(json);
    } else {
      composer->setAudioCardDesign(json);
    }
    return;
  }
  if (auto* settings = services_.settingsNotifier()) {
    settings->update(newPostsDesign(json, text));
  }
}

// After every step: the header, footer and preview show the new design at once; the controls
// are built again unless the step came from a control still in the user's hands.
void CardDesignerSheet::afterStep(bool fromControls) {
  refreshHeader();
  refreshFooter();
  refreshPreview();
  if (group_ == CardDesignerGroup::templates) {
    refreshTemplateSelection();
    return;
  }
  if (fromControls && controlInUse()) return;
  scheduleControlsRebuild();
}

void CardDesignerSheet::setGroup(CardDesignerGroup group) {
  if (group == group_) return;
  group_ = group;
  refreshGroupChips();
  scheduleControlsRebuild();
}

void CardDesignerSheet::setFrame(CardDesignerFrame frame) {
  if (frame == frame_) return;
  frame_ = frame;
  for (std::size_t i = 0; i < frameChips_.size(); ++i) {
    frameChips_[i]->setSelected(frameChips_[i]->property("frame").toInt() ==
                                static_cast<int>(frame_));
  }
  refreshPreview();
  // The thumbnails take the frame's shape; the layout controls depend on it.
  scheduleControlsRebuild();
}

// ---- Presets and defaults -------------------------------------------------------------------

void CardDesignerSheet::savePreset() {
  if (!current()) return;
  const CardDesign design = *current();
  QString prefill;
  if (const CardTemplate* t = cardTemplateById(design.templateId)) prefill = qText(t->label);
  QPointer<CardDesignerSheet> self(this);
  const std::optional<QString> answer = askName_(this, prefill);
  if (!self) return;
  const std::string name = answer ? trimSpace(answer->toStdString()) : std::string();
  if (name.empty()) return;
  const CardPreset preset{name, design};
  auto* settings = services_.settingsNotifier();
  if (!settings) return;
  storeSettingsThenSay(
      this, *settings,
      [preset](const AppSettings& s) {
        AppSettings::Changes changes;
        changes.cardPresets = cardPresetsWithSaved(s.cardPresets, preset);
        return s.copyWith(changes);
      },
      QStringLiteral("Saved ") + quoted(qText(name)), TlIcon::save,
      QStringLiteral("Could not save ") + quoted(qText(name)));
}

void CardDesignerSheet::deletePreset(const std::string& name) {
  auto* settings = services_.settingsNotifier();
  if (!settings) return;
  const std::vector<Json> before = settings->state().cardPresets;
  const std::vector<Json> after = cardPresetsWithout(before, name, kind_);
  if (after.size() == before.size()) return;
  std::vector<Json> removed;
  for (const Json& entry : before) {
    if (std::find(after.begin(), after.end(), entry) == after.end()) removed.push_back(entry);
  }
  settings->update([after](const AppSettings& s) {
    AppSettings::Changes changes;
    changes.cardPresets = after;
    return s.copyWith(changes);
  });
  // Deleting takes one press, so it can be taken back.
  const CardKind kind = kind_;
  QPointer<SettingsNotifier> target(settings);
  showToast(this, QStringLiteral("Deleted ") + quoted(qText(name)), TlIcon::close,
            QStringLiteral("Undo"), [target, before, after, removed, name, kind] {
              if (!target) return;
              target->update([=](const AppSettings& s) {
                AppSettings::Changes changes;
                if (s.cardPresets == after) {
                  changes.cardPresets = before;
                } else {
                  // Changed since: the deleted preset comes back at the end, unless one of
                  // its name was saved meanwhile.
                  std::vector<Json> list = s.cardPresets;
                  if (cardPresetsWithout(list, name, kind).size() == list.size()) {
                    list.insert(list.end(), removed.begin(), removed.end());
                  }
                  changes.cardPresets = std::move(list);
                }
                return s.copyWith(changes);
              });
            });
}

void CardDesignerSheet::useForNewPosts() {
  const Json json = current() ? current()->toJson() : Json::object();
  const bool text = kind_ == CardKind::text;
  auto* settings = services_.settingsNotifier();
  if (!settings) return;
  storeSettingsThenSay(this, *settings, newPostsDesign(json, text),
                       QStringLiteral("New posts start with this design"), TlIcon::check,
                       QStringLiteral("Could not make new posts start with this design"));
}

// ---- Presentation ---------------------------------------------------------------------------

void showCardDesignerSheet(QWidget* parent, AppServices& services, CardKind kind,
                           CardDesignerScope scope) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("card-designer-frame"));
  frame.setWindowTitle(kind == CardKind::text ? QStringLiteral("Design the text card")
                                              : QStringLiteral("Design the audio card"));
  auto* sheet = new CardDesignerSheet(services, kind, scope, &frame);
  frame.setContent(sheet);
  QObject::connect(sheet, &CardDesignerSheet::closeRequested, &frame, [&frame] { frame.accept(); });
  QWidget* window = hostWindowOf(parent);
  if (compact && window) {
    const int height = static_cast<int>(std::lround(window->height() * 0.94));
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    frame.setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
  } else {
    frame.setMaximumSize(1040, 900);
    const QSize room = window ? window->size() - QSize(48, 48) : QSize(1040, 900);
    frame.resize(std::clamp(room.width(), 360, 1040), std::clamp(room.height(), 480, 900));
  }
  frame.exec();
}

void openCardDesigner(QWidget* from, AppServices& services, CardKind kind,
                      CardDesignerScope scope) {
  QPointer<QWidget> window(hostWindowOf(from));
  QTimer::singleShot(0, window, [window, &services, kind, scope] {
    if (window) showCardDesignerSheet(window, services, kind, scope);
  });
}

}  // namespace tolvara
