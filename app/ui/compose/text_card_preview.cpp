#include "ui/compose/text_card_preview.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "media/card_design_edits.h"
#include "media/card_templates.h"
#include "media/text_card.h"
#include "media/text_card_readers.h"
#include "media/text_card_render.h"
#include "media/text_card_view.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "state/renditions/card_design_renditions.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/cards/card_alignments.h"
#include "ui/cards/card_background_sheet.h"
#include "ui/cards/card_design_view.h"
#include "ui/cards/card_designer_sheet.h"
#include "ui/cards/card_photo_backdrop.h"
#include "ui/cards/font_picker_sheet.h"
#include "ui/cards/text_card_style_editor.h"
#include "ui/cards/text_card_style_sheet.h"
#include "ui/cards/text_card_words_fit.h"
#include "ui/compose/preview_parts.h"
#include "values/future_watch.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/host_window.h"
#include "widgets/layout_clearing.h"
#include "widgets/plain_text.h"
#include "widgets/selection_marks.h"
#include "widgets/setting_rows.h"
#include "widgets/surfaces.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString cardText(const std::string& s) {
  return QString::fromStdString(s);
}

bool jsonSet(const std::optional<Json>& json) {
  return json && !(json->is_object() && json->empty()) && !json->is_null();
}

MixedChoice mixedOf(int on, int count) {
  if (on == 0) return MixedChoice::off;
  return on == count ? MixedChoice::on : MixedChoice::mixed;
}

// The majority of the networks, a tie counting as on.
bool most(MixedChoice choice, int on, int count) {
  if (choice != MixedChoice::mixed) return choice == MixedChoice::on;
  return on * 2 >= count;
}

TextCardFont effectiveFont(TextCardFont font, std::string_view platformId) {
  if (font != TextCardFont::platform) return font;
  return platformId == "tiktok"      ? TextCardFont::tiktokSans
         : platformId == "instagram" ? TextCardFont::instagramSans
                                     : TextCardFont::original;
}

bool withTextOf(AppServices& services, const std::string& platformId) {
  const auto& map = services.composer()->notifier()->state().textCardWithText;
  const auto found = map.find(platformId);
  return found == map.end() || found->second;
}

QString fontValue(TextCardFont font) {
  return QString::fromStdString(
      std::string(EnumTraits<TextCardFont>::names[static_cast<size_t>(font)]));
}

// The per-network card choices (signature, handle, text with the card), keyed by platform id.
enum class CardChoice { signature, handle, withText };
void setCardChoice(ComposerNotifier& composer, CardChoice which,
                   const std::vector<std::string>& keys, bool on) {
  const ComposerState& state = composer.state();
  std::map<std::string, bool> map = which == CardChoice::signature ? state.textCardBranded
                                    : which == CardChoice::handle  ? state.textCardHandle
                                                                   : state.textCardWithText;
  const auto before = map;
  for (const auto& key : keys) map[key] = on;
  if (map == before) return;
  ComposerState::Changes changes;
  if (which == CardChoice::signature)
    changes.textCardBranded = map;
  else if (which == CardChoice::handle)
    changes.textCardHandle = map;
  else
    changes.textCardWithText = map;
  composer.restore(state.copyWith(changes));
}

void updateSettings(AppServices& services, const SettingsNotifier::Change& change) {
  if (auto* settings = services.settingsNotifier()) settings->update(change);
}

// The settings list with the scope's networks added (when `add`) or removed.
std::vector<std::string> listWith(std::vector<std::string> list,
                                  const std::vector<std::string>& ids, bool add) {
  for (const auto& id : ids) list = toggledIn(list, id, add);
  return list;
}

QSizeF cardSizeOf(const MediaAttachment& card) {
  return QSizeF(static_cast<double>(card.width.value_or(1080)),
                static_cast<double>(card.height.value_or(1080)));
}

}  // namespace

CardScopeValues cardScopeValues(AppServices& services, const std::vector<TargetPreview>& cards) {
  CardScopeValues values;
  const auto& state = services.composer()->notifier()->state();
  values.customFont = jsonSet(state.textCardCustomFont);
  values.design = jsonSet(state.textCardDesign);
  values.background = state.textCardBackground.has_value();
  values.ownStyle = state.textCardStyle != TextCardStyle{};
  int branded = 0;
  int handle = 0;
  int withText = 0;
  int count = 0;
  for (const auto& preview : cards) {
    const auto card = textCardOfPreview(preview);
    if (!card) continue;
    if (count == 0) {
      values.theme = textCardThemeOf(*card).value_or(TextCardTheme::dark);
      values.font = textCardFontOf(*card);
      values.alignment = textCardAlignmentOf(*card);
      values.handleText = cardText(preview.account.handle.value_or(preview.account.displayName));
    }
    ++count;
    branded += textCardBrandedOf(*card) ? 1 : 0;
    handle += textCardShowsHandleOf(*card) ? 1 : 0;
    withText += withTextOf(services, preview.account.platformId) ? 1 : 0;
  }
  if (count > 0) {
    values.signature = mixedOf(branded, count);
    values.handle = mixedOf(handle, count);
    values.withText = mixedOf(withText, count);
  }
  return values;
}

// ---- The style picker -------------------------------------------------------------------------

CardStylePicker::CardStylePicker(AppServices& services, bool everyNetwork, QWidget* parent)
    : QWidget(parent), services_(services), everyNetwork_(everyNetwork) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
}

QString CardStylePicker::keyPrefix() const {
  if (everyNetwork_ || cards_.empty()) return QStringLiteral("text-card-master");
  return QStringLiteral("text-card-") + cardText(cards_.front().account.platformId);
}

QString CardStylePicker::scopeName() const {
  if (everyNetwork_ || cards_.empty()) return QStringLiteral("every network");
  return cardText(cards_.front().descriptor.displayName);
}

std::vector<std::string> CardStylePicker::platformIds() const {
  std::vector<std::string> ids;
  for (const auto& preview : cards_) ids.push_back(preview.account.platformId);
  return ids;
}

void CardStylePicker::setCards(const std::vector<TargetPreview>& cards) {
  cards_ = cards;
  const CardScopeValues values = cardScopeValues(services_, cards_);
  QString networks;
  for (const auto& p : cards_) networks += cardText(p.account.platformId) + QLatin1Char(',');
  // A keystroke leaves the choices as they are: the pills stay.
  if (pills_ && shown_ == values && networks == shownNetworks_) return;
  shown_ = values;
  shownNetworks_ = networks;
  build();
}

void CardStylePicker::setPerNetwork(int which, bool on) {
  auto* composer = services_.composer()->notifier();
  const auto ids = platformIds();
  if (which == 0) {
    setCardChoice(*composer, CardChoice::signature, ids, on);
    updateSettings(services_, [ids, on](const AppSettings& s) {
      return s.copyWith({.textCardPlainPlatforms = listWith(s.textCardPlainPlatforms, ids, !on)});
    });
  } else if (which == 1) {
    setCardChoice(*composer, CardChoice::handle, ids, on);
    updateSettings(services_, [ids, on](const AppSettings& s) {
      return s.copyWith(
          {.textCardHandleHiddenPlatforms = listWith(s.textCardHandleHiddenPlatforms, ids, !on)});
    });
  } else {
    setCardChoice(*composer, CardChoice::withText, ids, on);
  }
}

void CardStylePicker::build() {
  retireWidget(pills_);
  pills_ = new QWidget(this);
  auto* flow = new FlowLayout(pills_, 4, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(pills_);
  const CardScopeValues& v = *shown_;
  const QString prefix = keyPrefix();
  const bool several = everyNetwork_ || cards_.size() > 1;
  const QString scope = scopeName();
  auto* composer = services_.composer()->notifier();
  const auto pill = [&](const QString& label, bool selected, std::optional<TlIcon> icon,
                        const QString& tip, const QString& suffix) {
    auto* p = new OptionPill(label, selected, icon, plainToolTip(tip), pills_);
    p->setObjectName(prefix + suffix);
    flow->addWidget(p);
    return p;
  };

  {
    std::optional<CardDesign> design;
    if (v.design) {
      const auto& settings = services_.settingsNotifier() ? services_.settingsNotifier()->state()
                                                          : services_.settings();
      if (auto json = composer->state().textDesign(settings)) design = CardDesign::tryParse(*json);
    }
    auto* p = pill(
        design ? QStringLiteral("Design: ") + QString::fromStdString(cardTemplateLabel(*design))
               : QStringLiteral("Design card…"),
        design.has_value(), TlIcon::palette,
        QStringLiteral("Templates, backgrounds, gradients, patterns, a framed photo and "
                       "every text block, with any font"),
        QStringLiteral("-design"));
    connect(p, &QAbstractButton::clicked, this,
            [this] { openCardDesigner(this, services_, CardKind::text, CardDesignerScope::post); });
  }
  if (!v.design && !v.background) {
    for (const TextCardTheme theme : {TextCardTheme::dark, TextCardTheme::light}) {
      const bool dark = theme == TextCardTheme::dark;
      auto* p = pill(dark ? QStringLiteral("White on black") : QStringLiteral("Black on white"),
                     v.theme == theme, TlIcon::circle,
                     dark ? QStringLiteral("White words on a black card")
                          : QStringLiteral("Black words on a white card"),
                     dark ? QStringLiteral("-theme-dark") : QStringLiteral("-theme-light"));
      connect(p, &QAbstractButton::clicked, this,
              [composer, theme] { composer->setTextCardTheme(theme); });
    }
  }
  if (!v.design) {
    const QString ownName = everyNetwork_ || cards_.empty() ? QStringLiteral("Each network's own")
                                                            : scope + QStringLiteral("'s own");
    for (const TextCardFont font :
         {TextCardFont::original, TextCardFont::platform, TextCardFont::tiktokSans,
          TextCardFont::instagramSans, TextCardFont::timesNewRoman, TextCardFont::arial}) {
      const QString label = font == TextCardFont::original   ? QStringLiteral("Inter")
                            : font == TextCardFont::platform ? ownName
                                                             : cardText(textCardFontLabel(font));
      const QString tip = font == TextCardFont::original
                              ? QStringLiteral("TOLVARA's original font (Inter)")
                              : QStringLiteral("Set the words in ") + label;
      auto* p = pill(QStringLiteral("Aa  ") + label, v.font == font && !v.customFont, std::nullopt,
                     tip, QStringLiteral("-font-") + fontValue(font));
      connect(p, &QAbstractButton::clicked, this, [this, composer, font] {
        composer->setTextCardFont(font);
        updateSettings(services_,
                       [font](const AppSettings& s) { return s.copyWith({.textCardFont = font}); });
      });
    }
    {
      const std::optional<CaptionFontReference> custom =
          composer->state().textCardCustomFont
              ? CaptionFontReference::tryParse(*composer->state().textCardCustomFont)
              : std::nullopt;
      auto* more =
          pill(custom ? QString::fromStdString(custom->family) : QStringLiteral("More fonts…"),
               custom.has_value(), std::nullopt,
               QStringLiteral("Set the words in a font installed on this device, or in a "
                              "font file you import"),
               QStringLiteral("-font-more"));
      connect(more, &QAbstractButton::clicked, this, [this, composer, custom, font = v.font] {
        QPointer<CardStylePicker> self(this);
        const std::optional<std::string> network =
            everyNetwork_ || cards_.size() != 1
                ? std::nullopt
                : std::optional<std::string>(cards_.front().account.platformId);
        const std::optional<FontChoice> choice = showFontChoiceSheet(
            this, services_, FontChoice{font, custom}, network, QStringLiteral("Text card font"));
        if (!choice || !self) return;
        const Json customJson = choice->custom ? choice->custom->toJson() : Json::object();
        if (choice->custom)
          composer->setTextCardCustomFont(customJson);
        else
          composer->setTextCardFont(choice->font);
        updateSettings(services_, [choice, customJson](const AppSettings& s) {
          return s.copyWith({.textCardFont = choice->font, .textCardCustomFont = customJson});
        });
        build();  // the pill names the font chosen, also when it replaced another custom font
      });
    }
    auto* align = pill(
        QStringLiteral("Alignment: ") + QString::fromUtf8(cardAlignmentChoice(v.alignment).label),
        false, cardAlignmentChoice(v.alignment).icon,
        QStringLiteral("How the lines of the words line up"), QStringLiteral("-alignment"));
    connect(align, &QAbstractButton::clicked, this, [this, align, composer] {
      QMenu menu(align);
      menu.setObjectName(keyPrefix() + QStringLiteral("-alignment-menu"));
      for (const CardAlignmentChoice& choice : kCardAlignmentChoices) {
        QAction* action = menu.addAction(iconOf(choice.icon, 16, currentTheme().tl.text),
                                         QString::fromUtf8(choice.label) + QStringLiteral(" — ") +
                                             QString::fromUtf8(choice.description));
        const TextCardAlignment chosen = choice.alignment;
        connect(action, &QAction::triggered, this, [this, composer, chosen] {
          composer->setTextCardAlignment(chosen);
          updateSettings(services_, [chosen](const AppSettings& s) {
            return s.copyWith({.textCardAlignment = chosen});
          });
        });
      }
      menu.exec(align->mapToGlobal(QPoint(0, align->height() + 8)));
    });
  }

  // Signature, handle and text: per network, the master setting them on every network at once.
  {
    QString tip;
    if (v.signature == MixedChoice::mixed)
      tip = QStringLiteral(
          "On some networks only: click to put the TOLVARA signature on every "
          "network");
    else if (v.signature == MixedChoice::on)
      tip = QStringLiteral("Signature on: click for a plain card on ") + scope;
    else
      tip = several ? QStringLiteral(
                          "Plain cards: click to add the TOLVARA signature on every "
                          "network")
                    : QStringLiteral("Plain card: click to add the TOLVARA signature");
    auto* p =
        pill(QStringLiteral("TOLVARA signature"), v.signature == MixedChoice::on,
             v.signature == MixedChoice::mixed ? std::optional(TlIcon::contrast) : std::nullopt,
             tip, QStringLiteral("-signature"));
    const bool next = v.signature != MixedChoice::on;
    connect(p, &QAbstractButton::clicked, this, [this, next] { setPerNetwork(0, next); });
  }
  {
    QString tip;
    if (v.handle == MixedChoice::mixed)
      tip = QStringLiteral("On some networks only: click to put your handle on every card");
    else if (v.handle == MixedChoice::on)
      tip = several
                ? QStringLiteral("Your handle is on every card: click to leave it off everywhere")
                : QStringLiteral("Your handle (") + v.handleText +
                      QStringLiteral(") is on the card: click to leave it off on ") + scope;
    else
      tip = several ? QStringLiteral("Click to put your handle on every card")
                    : QStringLiteral("Click to put your handle (") + v.handleText +
                          QStringLiteral(") on the card");
    auto* p = pill(QStringLiteral("Show @handle"), v.handle == MixedChoice::on,
                   v.handle == MixedChoice::mixed ? std::optional(TlIcon::contrast) : std::nullopt,
                   tip, QStringLiteral("-handle"));
    const bool next = v.handle != MixedChoice::on;
    connect(p, &QAbstractButton::clicked, this, [this, next] { setPerNetwork(1, next); });
  }
  {
    QString tip;
    if (v.withText == MixedChoice::mixed)
      tip = QStringLiteral(
          "Some networks get the card alone: click to post your text with the card "
          "everywhere");
    else if (v.withText == MixedChoice::on)
      tip = QStringLiteral("Your text goes out with the card on ") + scope +
            QStringLiteral(": click to post the card alone (its description keeps your words)");
    else
      tip = QStringLiteral("Only the card goes to ") + scope +
            QStringLiteral(": click to post your text with it");
    auto* p =
        pill(QStringLiteral("Post text too"), v.withText == MixedChoice::on,
             v.withText == MixedChoice::mixed ? std::optional(TlIcon::contrast) : std::nullopt, tip,
             QStringLiteral("-with-text"));
    const bool next = v.withText != MixedChoice::on;
    connect(p, &QAbstractButton::clicked, this, [this, next] { setPerNetwork(2, next); });
  }
  if (!everyNetwork_ && cards_.size() == 1) {
    auto* p =
        pill(QStringLiteral("Text & @handle…"), v.ownStyle, std::nullopt,
             QStringLiteral("Your own @handle on the card, its size and corner, and the size, "
                            "colours, line spacing, place and margins of the words"),
             QStringLiteral("-text-style"));
    // Opened once the click is over: edits made in the sheet rebuild these pills.
    connect(p, &QAbstractButton::clicked, this, [this, id = cards_.front().account.id] {
      QTimer::singleShot(
          0, this, [window = QPointer<QWidget>(hostWindowOf(this)), &services = services_, id] {
            if (window) showTextCardStyleSheet(window, services, id);
          });
    });
  }
  {
    auto* p = pill(
        v.background ? QStringLiteral("Background: photo") : QStringLiteral("Background: colour"),
        v.background, TlIcon::image, QStringLiteral("A plain colour, or your words over a photo"),
        QStringLiteral("-background"));
    connect(p, &QAbstractButton::clicked, this, [this] {
      if (cards_.empty()) return;
      // Opened once the click is over and over the window: the sheet's changes rebuild these
      // pills while it is open.
      QWidget* host = hostWindowOf(this);
      AppServices* services = &services_;
      QTimer::singleShot(0, host,
                         [host, services, look = cardLookOfPreview(services_, cards_.front())] {
                           showCardBackgroundSheet(host, *services, look);
                         });
    });
  }
  if (!everyNetwork_ && cards_.size() == 1) {
    auto* p = pill(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save image"), false,
                   TlIcon::download, QStringLiteral("Save this card as a JPEG in Downloads"),
                   QStringLiteral("-save-image"));
    savePill_ = p;
    connect(p, &QAbstractButton::clicked, this, &CardStylePicker::saveImage);
  }
}

namespace {

// The request a designed card of this target is drawn from, as it goes out.
CardPreviewRequest designedCardRequest(AppServices& services, const TargetPreview& preview,
                                       const MediaAttachment& card, const CardDesign& design,
                                       const std::string& words) {
  const ComposerState& state = services.composer()->notifier()->state();
  const std::string& platform = preview.account.platformId;
  const PixelSize pixels = textCardSizeOf(card, platform);
  const TextCardInsets safe =
      textCardSafeOf(card) ? textCardSafeArea(platform, pixels) : TextCardInsets{};
  CardPreviewRequest r;
  r.design = design;
  r.network = platform;
  r.size = QSize(static_cast<int>(pixels.width), static_cast<int>(pixels.height));
  r.insets = CardSafeInsets{static_cast<double>(safe.left), static_cast<double>(safe.top),
                            static_cast<double>(safe.right), static_cast<double>(safe.bottom)};
  r.words = words;
  if (textCardShowsHandleOf(card))
    r.handle = state.textCardStyle.handle.value_or(
        preview.account.handle.value_or(preview.account.displayName));
  r.branded = textCardBrandedOf(card);
  if (state.textCardBackground)
    r.background = TextCardBackground::tryParse(*state.textCardBackground);
  return r;
}

// What a card is drawn from when it is saved: the previewed card, as the preview shows it.
struct CardToSave {
  std::optional<CardPreviewRequest> designed;  // set for a designed card
  TextCardRenderInput classic;
  std::optional<TextCardBackground> background;
  std::optional<CaptionFontReference> customFont;
};

CardToSave cardToSave(AppServices& services, const TargetPreview& preview,
                      const MediaAttachment& card) {
  const ComposerState& state = services.composer()->notifier()->state();
  const AppSettings& settings =
      services.settingsNotifier() ? services.settingsNotifier()->state() : services.settings();
  const std::string& platform = preview.account.platformId;
  const std::string words = textCardText(composerPreviewPost(services), preview.target);
  CardToSave out;
  if (state.textCardBackground)
    out.background = TextCardBackground::tryParse(*state.textCardBackground);
  std::optional<CardDesign> design;
  if (const auto json = state.textDesign(settings)) design = CardDesign::tryParse(*json);
  if (design) {
    out.designed = designedCardRequest(
        services, preview, card, designWithHandle(*design, state.textCardStyle.handle), words);
    return out;
  }
  const PixelSize pixels = textCardSizeOf(card, platform);
  out.classic.card = textCardPainterInputOf(card, platform, QString::fromStdString(words));
  out.classic.card.safeArea = textCardSafeArea(platform, pixels);
  out.classic.size = QSizeF(static_cast<double>(pixels.width), static_cast<double>(pixels.height));
  out.customFont = out.classic.card.customFont;
  return out;
}

}  // namespace

// Only the pill's words change: the pills stay, and so does the keyboard focus on this one.
void CardStylePicker::showSaving() {
  if (savePill_)
    savePill_->setText(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save image"));
}

void CardStylePicker::saveImage() {
  // A second tap while the card is being saved does nothing.
  if (saving_ || cards_.size() != 1) return;
  const TargetPreview preview = cards_.front();
  const auto card = textCardOfPreview(preview);
  if (!card) return;
  saving_ = true;
  showSaving();
  const QString network = cardText(preview.descriptor.displayName);
  const FileExportOptions options = exportOptions_;
  const QString name =
      QStringLiteral("TOLVARA card - ") + network + QStringLiteral(" - ") +
      toDateTime(options.clock()).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm")) +
      QStringLiteral(".jpg");
  // The window guards the work: the pills may be made again meanwhile, and the toast is still
  // owed then.
  QPointer<QWidget> host(window());
  QPointer<CardStylePicker> self(this);
  const auto finish = [host, self](const std::optional<QString>& location, const QString& error) {
    if (self) {
      self->saving_ = false;
      self->showSaving();
      Q_EMIT self->imageSaveDone();
    }
    QWidget* context = self ? static_cast<QWidget*>(self) : host.data();
    if (!context) return;
    if (location)
      showToast(context, QStringLiteral("Card saved to ") + *location, TlIcon::download);
    else
      showToast(context, QStringLiteral("Could not save the card: ") + error, TlIcon::error);
  };
  const auto exportJpeg = [host, finish, name, options](QFuture<QByteArray> jpeg) {
    whenFinished(std::move(jpeg), host, [host, finish, name, options](QFuture<QByteArray> done) {
      QByteArray bytes;
      try {
        bytes = done.result();
        if (bytes.isEmpty()) throw std::runtime_error("the picture came out empty");
      } catch (...) {
        finish(std::nullopt, failureReason(std::current_exception()));
        return;
      }
      runInBackground(
          host,
          [name, options, bytes] {
            return FileExport::save(
                "Text cards",
                {{name.toStdString(), std::string(bytes.constData(), bytes.size()), "image/jpeg"}},
                options);
          },
          [finish](const ExportResult& result) {
            const std::filesystem::path where =
                result.files.empty() ? result.folder : result.files.front();
            finish(QString::fromStdString(where.string()), QString());
          },
          [finish](std::exception_ptr error) { finish(std::nullopt, failureReason(error)); });
    });
  };

  CardToSave toSave = cardToSave(services_, preview, *card);
  std::shared_ptr<AppStorage> storage = services_.storage();
  if (toSave.designed) {
    // The designed card's own renderer reads its photo and fonts on a worker.
    exportJpeg(CardDesignView::rendererOver(storage)(*toSave.designed));
    return;
  }
  // The photo is decoded and the custom font made ready on a worker, then the card is painted.
  runInBackground(
      host,
      [storage, background = toSave.background, font = toSave.customFont] {
        std::optional<TextCardBackdrop> backdrop;
        if (background) {
          const std::string bytes = storage->readMedia(background->photo.path);
          backdrop =
              decodeTextCardBackdrop(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                     *background)
                  .result();
        }
        const bool fontReady =
            !font || prepareCaptionFontForRender(*storage, *font, QStringLiteral("the text card"));
        return std::make_pair(std::move(backdrop), fontReady);
      },
      [exportJpeg, input = toSave.classic](
          const std::pair<std::optional<TextCardBackdrop>, bool>& ready) mutable {
        input.photo = ready.first;
        if (!ready.second) input.card.customFont.reset();
        exportJpeg(renderTextCardJpeg(input));
      },
      [finish](std::exception_ptr error) { finish(std::nullopt, failureReason(error)); });
}

// ---- One network's card -----------------------------------------------------------------------

TextCardPreview::TextCardPreview(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The frame's outline lies just around the card.
  frame_ = new QFrame(this);
  frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setThemedStyleSheet(frame_, [=](const TlColors& tl) {
    return QStringLiteral(
               "QFrame { border: 1px solid %1; border-radius: %2px;"
               " background: transparent; }")
        .arg(hexColor(tl.border))
        .arg(Radii::circular(14));
  });
  fitTimer_.setSingleShot(true);
  fitTimer_.setInterval(150);
  connect(&fitTimer_, &QTimer::timeout, this, &TextCardPreview::measureFit);
  fitAsker_ = new WordsFitAsker(this);
  view_ = new TextCardView(this);
  fitWarning_ = new CardNoteRow(TlIcon::warning, this);
  frameNote_ = new CardNoteRow(TlIcon::info, this);
  picker_ = new CardStylePicker(services_, false, this);
}

CardNoteRow::CardNoteRow(TlIcon icon, QWidget* parent) : QWidget(parent) {
  const TlColors& tl = currentTheme().tl;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* mark = new QLabel(this);
  mark->setPixmap(iconPixmap(icon, 16, tl.textMuted));
  mark->setFixedSize(16, 16);
  row->addWidget(mark, 0, Qt::AlignTop);
  text_ = plainLabel(new QLabel(this));
  text_->setWordWrap(true);
  setTextTone(text_, TextTone::muted);
  row->addWidget(text_, 1);
  hide();
}

void CardNoteRow::setText(const QString& text) {
  if (text_->text() != text) text_->setText(text);
}

QString CardNoteRow::text() const {
  return text_->text();
}

int CardNoteRow::heightForWidth(int width) const {
  return std::max(16, text_->heightForWidth(std::max(1, width - 16 - 6)));
}

void TextCardPreview::setCard(const TargetPreview& preview, const MediaAttachment& card,
                              const QString& words) {
  const QString platform = cardText(preview.account.platformId);
  frame_->setObjectName(QStringLiteral("text-card-preview-") + platform);
  view_->setObjectName(QStringLiteral("preview-card-") + cardText(preview.account.id));
  picker_->setObjectName(QStringLiteral("text-card-style-") + platform);
  const QSizeF size = cardSizeOf(card);
  showNotes(preview, card, words);
  if (design_) {
    // A designed card is drawn by the renderer that makes the card that goes out.
    const CardPreviewRequest request =
        designedCardRequest(services_, preview, card, *design_, words.toStdString());
    if (designView_) {
      designView_->setRequest(request);
    } else {
      designView_ = new CardDesignView(services_, request, 180, this);
      designView_->setCornerRadius(Radii::circular(14));
    }
    designView_->setObjectName(QStringLiteral("preview-card-design-") +
                               cardText(preview.account.id));
    designView_->show();
    view_->hide();
  } else {
    TextCardPainterInput input = textCardPainterInputOf(card, preview.account.platformId, words);
    input.backdrop = cardPhotoBackdrop(
        services_, card, [self = QPointer<TextCardPreview>(this), preview, card, words] {
          if (self) self->setCard(preview, card, words);
        });
    view_->setCard(input, size);
    view_->show();
    if (designView_) designView_->hide();
  }
  const double aspect = size.height() > 0 ? size.width() / size.height() : 1.0;
  picker_->setCards({preview});
  if (std::abs(aspect - aspect_) > 1e-9) {
    aspect_ = aspect;
    updateGeometry();
  }
  placeFrame();
}

void TextCardPreview::showNotes(const TargetPreview& preview, const MediaAttachment& card,
                                const QString& words) {
  const QString platform = cardText(preview.account.platformId);
  fitWarning_->setObjectName(QStringLiteral("text-card-fit-warning-") + platform);
  frameNote_->setObjectName(QStringLiteral("text-card-frame-note-") + platform);
  const ComposerState& state = services_.composer()->notifier()->state();
  const AppSettings& settings =
      services_.settingsNotifier() ? services_.settingsNotifier()->state() : services_.settings();
  const std::optional<Json> designJson = state.textDesign(settings);
  std::optional<std::string> designText =
      designJson ? std::optional(designJson->dump()) : std::nullopt;
  if (designText != designText_) {
    designText_ = std::move(designText);
    design_ = designJson ? CardDesign::tryParse(*designJson) : std::nullopt;
    if (design_) design_ = designWithHandle(*design_, state.textCardStyle.handle);
  }
  if (design_ && (design_->placeWords || design_->placeHandle)) {
    // Only a keystroke that changes this card's words lays the card out again, once typing
    // pauses; the warning shown stays meanwhile.
    fitPreview_ = preview;
    fitWords_ = words.toStdString();
    fitTimer_.start();
  } else {
    fitTimer_.stop();
    fitAsker_->forget();
    fitPreview_.reset();
    fitWarning_->setText(QString());
    fitWarning_->setVisible(false);
  }
  const TextCardShape shape = design_ ? TextCardShape::automatic : textCardStyleOf(card).shape;
  const auto note = textCardFrameNote(preview.descriptor.displayName, shape,
                                      textCardSizeOf(card, preview.account.platformId));
  frameNote_->setText(note ? cardText(*note) : QString());
  frameNote_->setVisible(note.has_value());
}

void TextCardPreview::measureFit() {
  if (!fitPreview_ || !design_) return;
  const ComposerState& state = services_.composer()->notifier()->state();
  fitAsker_->ask(WordsFitQuestion{{{*fitPreview_, fitWords_}}, state.textCardStyle, design_},
                 [this](const std::optional<TextCardFitMeasure>& fit) { showFit(fit); });
}

void TextCardPreview::showFit(const std::optional<TextCardFitMeasure>& fit) {
  std::optional<QString> warning;
  if (fit) warning = textCardFitWarning(*fit);
  if (fitWarning_->text() == warning.value_or(QString()) &&
      fitWarning_->isHidden() != warning.has_value())
    return;
  fitWarning_->setText(warning.value_or(QString()));
  fitWarning_->setVisible(warning.has_value());
  updateGeometry();
  placeFrame();
}

std::vector<QWidget*> TextCardPreview::shownNotes() const {
  std::vector<QWidget*> shown;
  for (QWidget* row : {static_cast<QWidget*>(fitWarning_), static_cast<QWidget*>(frameNote_)})
    if (!row->isHidden()) shown.push_back(row);
  return shown;
}

namespace {
// The card's width in the preview: portrait cards narrower, none wider than 420.
double cardFrameWidth(double available, double aspect) {
  const double w = aspect < 1 ? std::clamp(0.62 * available, 160.0, 300.0) : available;
  return std::min(w, 420.0);
}
}  // namespace

QSize TextCardPreview::sizeHint() const {
  return {300, heightForWidth(300)};
}

int TextCardPreview::heightForWidth(int width) const {
  const double w = cardFrameWidth(width, aspect_);
  int notes = 0;
  for (QWidget* row : shownNotes()) notes += 8 + row->heightForWidth(width);
  return static_cast<int>(std::ceil(w / aspect_)) + notes + 8 + picker_->heightForWidth(width);
}

void TextCardPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFrame();
}

void TextCardPreview::placeFrame() {
  const double w = cardFrameWidth(width(), aspect_);
  const int fw = static_cast<int>(std::lround(w));
  const int fh = static_cast<int>(std::lround(w / aspect_));
  const QRect box((width() - fw) / 2, 0, fw, fh);
  view_->setMinimumSize(0, 0);
  view_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  view_->setGeometry(box);
  if (designView_) designView_->setGeometry(box);
  // The card keeps inside its frame's rounded corners.
  const double radius = Radii::circular(14);
  if (radius > 0 && !box.isEmpty() && view_->mask().boundingRect().size() != box.size()) {
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, fw, fh), radius, radius);
    view_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  } else if (radius <= 0) {
    view_->clearMask();
  }
  frame_->setGeometry(box);
  frame_->raise();
  int y = fh;
  for (QWidget* row : shownNotes()) {
    const int rh = row->heightForWidth(width());
    row->setGeometry(0, y + 8, width(), rh);
    y += 8 + rh;
  }
  const int ph = picker_->heightForWidth(width());
  picker_->setGeometry(0, y + 8, width(), ph > 0 ? ph : picker_->sizeHint().height());
  const int total = y + 8 + picker_->height();
  if (minimumHeight() != total) setMinimumHeight(total);
}

// ---- Every network's card ---------------------------------------------------------------------

bool TextCardMasterPanel::startsWithCard(const TargetPreview& preview) {
  const auto first = preview.variant.mediaOfPart(0);
  return !first.empty() && isTextCardPlaceholder(first.front());
}

namespace {

// The first preview with a card of each network, in order, as pointers into `previews`: a
// preview is a few kilobytes, and the panel reads them at every refresh.
std::vector<const TargetPreview*> firstCardOfEachNetwork(
    const std::vector<TargetPreview>& previews) {
  std::vector<const TargetPreview*> cards;
  for (const auto& p : previews) {
    const bool seen = std::any_of(cards.begin(), cards.end(), [&](const TargetPreview* c) {
      return c->account.platformId == p.account.platformId;
    });
    if (!seen && TextCardMasterPanel::startsWithCard(p)) cards.push_back(&p);
  }
  return cards;
}

}  // namespace

std::vector<TargetPreview> TextCardMasterPanel::cardsByNetwork(
    const std::vector<TargetPreview>& previews) {
  std::vector<TargetPreview> cards;
  for (const TargetPreview* p : firstCardOfEachNetwork(previews)) cards.push_back(*p);
  return cards;
}

bool TextCardMasterPanel::shownFor(const std::vector<TargetPreview>& previews) {
  return firstCardOfEachNetwork(previews).size() > 1;
}

QStringList TextCardMasterPanel::differences(AppServices& services,
                                             const std::vector<TargetPreview>& cards) {
  QStringList noSignature;
  QStringList noHandle;
  QStringList alone;
  std::set<TextCardFont> fonts;
  for (const auto& p : cards) {
    const auto card = textCardOfPreview(p);
    if (!card) continue;
    const QString name = cardText(p.descriptor.displayName);
    if (!textCardBrandedOf(*card)) noSignature << name;
    if (!textCardShowsHandleOf(*card)) noHandle << name;
    if (!withTextOf(services, p.account.platformId)) alone << name;
    fonts.insert(effectiveFont(textCardFontOf(*card), p.account.platformId));
  }
  QStringList out;
  if (!noSignature.isEmpty())
    out << QStringLiteral("no signature on ") + noSignature.join(QStringLiteral(", "));
  if (!noHandle.isEmpty())
    out << QStringLiteral("no @handle on ") + noHandle.join(QStringLiteral(", "));
  if (!alone.isEmpty())
    out << QStringLiteral("the card goes alone to ") + alone.join(QStringLiteral(", "));
  if (fonts.size() > 1) out << QStringLiteral("each network's own font");
  return out;
}

TextCardMasterPanel::TextCardMasterPanel(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  setObjectName(QStringLiteral("text-card-master"));
  const TlColors& tl = currentTheme().tl;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new TlCard(this);
  outer->addWidget(card);
  column_ = new QVBoxLayout(card);
  column_->setContentsMargins(14, 12, 14, 12);
  column_->setSpacing(12);
  auto* title = new QHBoxLayout;
  title->setSpacing(10);
  auto* icon = new QLabel(card);
  icon->setPixmap(iconPixmap(TlIcon::textCard, 20, tl.accent));
  title->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* heading = plainLabel(new QLabel(QStringLiteral("Text card for every network"), card));
  heading->setWordWrap(true);
  setThemedStyleSheet(heading, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-weight: 700; background: transparent;")
        .arg(hexColor(tl.text));
  });
  texts->addWidget(heading);
  subtitle_ = plainLabel(new QLabel(card));
  subtitle_->setObjectName(QStringLiteral("text-card-master-subtitle"));
  subtitle_->setWordWrap(true);
  setThemedStyleSheet(subtitle_, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-size: 11.5px; background: transparent;")
        .arg(hexColor(tl.textMuted));
  });
  texts->addWidget(subtitle_);
  title->addLayout(texts, 1);
  // An icon button: a worded one would not leave the title room in the narrow side column.
  toggle_ = new ToolButton(TlIcon::chevronDown, QStringLiteral("Edit the card of every network"),
                           34, card);
  toggle_->setObjectName(QStringLiteral("text-card-master-toggle"));
  title->addWidget(toggle_, 0, Qt::AlignTop);
  column_->addLayout(title);

  body_ = new QWidget(card);
  bodyRow_ = new QBoxLayout(QBoxLayout::TopToBottom, body_);
  bodyRow_->setContentsMargins(0, 0, 0, 0);
  bodyRow_->setSpacing(12);
  auto* look = new QWidget(body_);
  lookColumn_ = new QVBoxLayout(look);
  lookColumn_->setContentsMargins(0, 0, 0, 0);
  lookColumn_->setSpacing(12);
  masterView_ = new TextCardView(look);
  masterView_->setObjectName(QStringLiteral("text-card-master-preview"));
  lookColumn_->addWidget(masterView_, 0, Qt::AlignHCenter);
  picker_ = new CardStylePicker(services_, true, look);
  picker_->setObjectName(QStringLiteral("text-card-style-master"));
  lookColumn_->addWidget(picker_);
  lookColumn_->addStretch(1);
  bodyRow_->addWidget(look, 1);
  column_->addWidget(body_);

  differencesBox_ = new QFrame(card);
  differencesBox_->setObjectName(QStringLiteral("text-card-differences"));
  setThemedStyleSheet(differencesBox_, [=](const TlColors& tl) {
    return QStringLiteral(
               "QFrame#text-card-differences { border: 1px solid %1; border-radius: %2px;"
               " background: transparent; }")
        .arg(hexColor(tl.border))
        .arg(Radii::circular(10));
  });
  auto* diffRow = new QHBoxLayout(differencesBox_);
  diffRow->setContentsMargins(12, 8, 8, 8);
  auto* diffIcon = new QLabel(differencesBox_);
  diffIcon->setPixmap(iconPixmap(TlIcon::info, 18, tl.warning));
  diffIcon->setStyleSheet(QStringLiteral("border: none;"));
  diffRow->addWidget(diffIcon, 0, Qt::AlignTop);
  differencesText_ = plainLabel(new QLabel(differencesBox_));
  differencesText_->setObjectName(QStringLiteral("text-card-differences-text"));
  differencesText_->setWordWrap(true);
  setThemedStyleSheet(differencesText_, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; border: none;").arg(hexColor(tl.text));
  });
  diffRow->addWidget(differencesText_, 1);
  auto* match = makeTextButton(QStringLiteral("Make them match"), std::nullopt, differencesBox_);
  match->setObjectName(QStringLiteral("text-card-match"));
  diffRow->addWidget(match, 0, Qt::AlignVCenter);
  column_->addWidget(differencesBox_);

  connect(toggle_, &QAbstractButton::clicked, this, [this] {
    expanded_ = !expanded_;
    rebuild();
  });
  connect(match, &QPushButton::clicked, this, &TextCardMasterPanel::makeThemMatch);
}

void TextCardMasterPanel::setPreviews(const std::vector<TargetPreview>& previews,
                                      const QString& words) {
  cards_ = cardsByNetwork(previews);
  words_ = words;
  // Measured on the real window, also when the panel is drawn scaled down in its own view.
  const QWidget* host = hostWindowOf(this);
  if (!expandedSet_ && host->isVisible()) {
    // Open at the start on windows with room for it.
    expandedSet_ = true;
    expanded_ = host->width() >= 700;
  }
  rebuild();
}

void TextCardMasterPanel::rebuild() {
  const int n = static_cast<int>(cards_.size());
  setVisible(n >= 2);
  if (n < 2) return;
  const QString toggleText = expanded_ ? QStringLiteral("Fold the editor")
                                       : QStringLiteral("Edit the card of every network");
  toggle_->setToolTip(plainToolTip(toggleText));
  toggle_->setAccessibleName(toggleText);
  toggle_->setIconKind(expanded_ ? TlIcon::chevronUp : TlIcon::chevronDown);
  subtitle_->setText(expanded_ ? QStringLiteral("Changes here go to all ") + QString::number(n) +
                                     QStringLiteral(" networks; each network's own are under its "
                                                    "preview")
                               : QStringLiteral("The same card on all ") + QString::number(n) +
                                     QStringLiteral(" networks, each at its own shape"));
  body_->setVisible(expanded_);
  if (expanded_) {
    // The first network's card, with the signature and handle most networks have.
    const TargetPreview& first = cards_.front();
    const auto card = textCardOfPreview(first);
    if (card) {
      const CardScopeValues values = cardScopeValues(services_, cards_);
      int branded = 0;
      int handles = 0;
      for (const auto& p : cards_) {
        if (const auto c = textCardOfPreview(p)) {
          branded += textCardBrandedOf(*c) ? 1 : 0;
          handles += textCardShowsHandleOf(*c) ? 1 : 0;
        }
      }
      TextCardPainterInput input = textCardPainterInputOf(*card, first.account.platformId, words_);
      input.backdrop =
          cardPhotoBackdrop(services_, *card, [self = QPointer<TextCardMasterPanel>(this)] {
            if (self) self->rebuild();
          });
      input.branded = most(values.signature, branded, n);
      if (!most(values.handle, handles, n))
        input.byline.reset();
      else if (!input.byline)
        input.byline = cardText(first.account.handle.value_or(first.account.displayName));
      const QSizeF size = card->width ? cardSizeOf(*card) : QSizeF(1080, 1080);
      const double w = size.width() >= size.height() ? 300 : 220;
      const QSize shownSize(static_cast<int>(w),
                            static_cast<int>(std::lround(w * size.height() / size.width())));
      const ComposerState& state = services_.composer()->notifier()->state();
      const AppSettings& settings = services_.settingsNotifier()
                                        ? services_.settingsNotifier()->state()
                                        : services_.settings();
      std::optional<CardDesign> design;
      if (const auto json = state.textDesign(settings)) design = CardDesign::tryParse(*json);
      if (design) {
        // A designed card is drawn by the renderer that makes the card that goes out.
        CardPreviewRequest request = designedCardRequest(
            services_, first, *card, designWithHandle(*design, state.textCardStyle.handle),
            words_.toStdString());
        request.branded = input.branded;
        if (!input.byline) {
          request.handle.reset();
        } else if (!request.handle) {
          request.handle = first.account.handle.value_or(first.account.displayName);
        }
        if (masterDesignView_) {
          masterDesignView_->setRequest(request);
        } else {
          masterDesignView_ =
              new CardDesignView(services_, request, 180, masterView_->parentWidget());
          masterDesignView_->setObjectName(QStringLiteral("text-card-master-design-preview"));
          lookColumn_->insertWidget(1, masterDesignView_, 0, Qt::AlignHCenter);
        }
        masterDesignView_->setFixedSize(shownSize);
        masterDesignView_->show();
        masterView_->hide();
      } else {
        masterView_->setCard(input, size);
        masterView_->setFixedSize(shownSize);
        masterView_->show();
        if (masterDesignView_) masterDesignView_->hide();
      }
    }
    picker_->setCards(cards_);
    showEditor();
  }
  const QStringList diffs = differences(services_, cards_);
  differencesBox_->setVisible(!diffs.isEmpty());
  if (!diffs.isEmpty())
    differencesText_->setText(QStringLiteral("Not the same everywhere: ") +
                              diffs.join(QStringLiteral("; ")) + QStringLiteral("."));
}

void TextCardMasterPanel::showEditor() {
  const ComposerState& state = services_.composer()->notifier()->state();
  const AppSettings& settings =
      services_.settingsNotifier() ? services_.settingsNotifier()->state() : services_.settings();
  TextCardStyleEditorOptions options;
  options.keyPrefix = QStringLiteral("text-card-master-style");
  options.everyNetwork = true;
  int hidden = 0;
  for (const auto& p : cards_) {
    options.defaultHandles.push_back(cardText(p.account.handle.value_or(p.account.displayName)));
    const auto card = textCardOfPreview(p);
    if (card && !textCardShowsHandleOf(*card)) {
      options.handleHiddenOn.push_back(cardText(p.descriptor.displayName));
      ++hidden;
    }
  }
  options.handleHidden = hidden > 0 && hidden == static_cast<int>(cards_.size());
  if (options.handleHidden) options.handleHiddenOn.clear();
  if (const auto first = textCardOfPreview(cards_.front()))
    options.theme = textCardThemeOf(*first).value_or(TextCardTheme::dark);
  if (state.textCardBackground)
    options.background = TextCardBackground::tryParse(*state.textCardBackground);
  if (const auto design = state.textDesign(settings))
    options.design = CardDesign::tryParse(*design);
  const QString madeFor =
      QString::fromStdString(options.design ? options.design->toJson().dump() : std::string()) +
      QLatin1Char('|') + (options.background ? QStringLiteral("photo") : QString()) +
      QLatin1Char('|') + QString::number(static_cast<int>(options.theme)) + QLatin1Char('|') +
      QStringList(options.defaultHandles.begin(), options.defaultHandles.end())
          .join(QLatin1Char(',')) +
      QLatin1Char('|') +
      QStringList(options.handleHiddenOn.begin(), options.handleHiddenOn.end())
          .join(QLatin1Char(',')) +
      QLatin1Char('|') + QString::number(options.handleHidden ? 1 : 0);
  if (editor_ && madeFor == editorMadeFor_) return;
  editorMadeFor_ = madeFor;
  // How the words of every network's card fit the style of the moment: the worst card speaks.
  options.measureFit = [this](WordsFitAsker& asker, const WordsFitAsker::Answer& answer) {
    if (cards_.empty()) {
      asker.forget();
      answer(std::nullopt);
      return;
    }
    asker.ask(composerWordsFitQuestion(services_, cards_), answer);
  };
  const std::optional<bool> wasExpanded =
      editor_ ? std::optional<bool>(editor_->expanded()) : std::nullopt;
  options.expanded = wasExpanded;
  retireWidget(editor_);
  editor_ = new TextCardStyleEditor(services_, std::move(options), body_);
  editor_->setObjectName(QStringLiteral("text-card-master-style-editor"));
  bodyRow_->addWidget(editor_, 1);
  placeBody();
}

void TextCardMasterPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBody();
}

void TextCardMasterPanel::placeBody() {
  // Side by side where both have room, the editor under the card otherwise.
  const auto direction = width() >= 680 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (bodyRow_->direction() != direction) bodyRow_->setDirection(direction);
}

void TextCardMasterPanel::makeThemMatch() {
  auto* composer = services_.composer()->notifier();
  std::vector<std::string> ids;
  int branded = 0;
  int handles = 0;
  int withText = 0;
  std::map<TextCardFont, int> fonts;
  for (const auto& p : cards_) {
    const auto card = textCardOfPreview(p);
    if (!card) continue;
    ids.push_back(p.account.platformId);
    branded += textCardBrandedOf(*card) ? 1 : 0;
    handles += textCardShowsHandleOf(*card) ? 1 : 0;
    withText += withTextOf(services_, p.account.platformId) ? 1 : 0;
    ++fonts[effectiveFont(textCardFontOf(*card), p.account.platformId)];
  }
  const int n = static_cast<int>(ids.size());
  if (n == 0) return;
  const bool signatureOn = branded * 2 >= n;
  const bool handleOn = handles * 2 >= n;
  setCardChoice(*composer, CardChoice::signature, ids, signatureOn);
  setCardChoice(*composer, CardChoice::handle, ids, handleOn);
  setCardChoice(*composer, CardChoice::withText, ids, withText * 2 >= n);
  if (fonts.size() > 1) {
    const auto most =
        std::max_element(fonts.begin(), fonts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    composer->setTextCardFont(most->first);
  }
  updateSettings(services_, [ids, signatureOn, handleOn](const AppSettings& s) {
    return s.copyWith(
        {.textCardPlainPlatforms = listWith(s.textCardPlainPlatforms, ids, !signatureOn),
         .textCardHandleHiddenPlatforms =
             listWith(s.textCardHandleHiddenPlatforms, ids, !handleOn)});
  });
}

}  // namespace tolvara
