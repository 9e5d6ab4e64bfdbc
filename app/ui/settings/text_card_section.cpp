// "Text cards": whether text-only posts become a picture for networks that only take photos,
// how that card looks by default (signature, handle, colours, font, alignment, shape), and how
// the caption is written on photos by default.
#include <QBoxLayout>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "media/caption_style.h"
#include "media/card_design.h"
#include "media/card_templates.h"
#include "media/font_references.h"
#include "media/text_card.h"
#include "platform/app_storage.h"
#include "state/app_services.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/cards/caption_editor_sheet.h"
#include "ui/cards/caption_photo_preview.h"
#include "ui/cards/card_designer_sheet.h"
#include "ui/cards/font_picker_sheet.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "util/enum_names.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/selection_marks.h"

namespace tolvara {

namespace {

const std::vector<std::string> kCardNetworks{"instagram", "tiktok", "pinterest", "snapchat"};

QString fontFamilyOf(TextCardFont font) {
  switch (font) {
    case TextCardFont::original:
    case TextCardFont::platform:
      return QStringLiteral("Inter");
    case TextCardFont::tiktokSans:
      return QStringLiteral("TikTok Sans");
    case TextCardFont::instagramSans:
      return QStringLiteral("Instagram Sans");
    case TextCardFont::timesNewRoman:
      return QStringLiteral("Times New Roman");
    case TextCardFont::arial:
      return QStringLiteral("Arial");
  }
  return QStringLiteral("Inter");
}

// A 132-wide tile: a small card in the tile's colours and font with the sample words and
// "@you", a selection badge, and the tile's label under it. A tile without a typeface offers one:
// it shows a plus on the card instead of the words.
class CardPreviewTile : public QAbstractButton {
 public:
  CardPreviewTile(const QString& label, TextCardTheme theme, std::optional<QString> family,
                  bool selected, QWidget* parent = nullptr)
      : QAbstractButton(parent), theme_(theme), family_(std::move(family)) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(132);
    setFixedHeight(132 + 6 + QFontMetrics(currentTheme().text.labelMedium.font()).height() * 2);
  }

  // The words follow a font that finished loading.
  void setFamily(const QString& family) {
    family_ = family;
    update();
  }

 protected:
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame(0.5, 0.5, 131, 131);
    const double outerRadius = Radii::circular(14);
    const QColor outline = hasFocus() ? (isChecked() ? chosenFocusRingColour() : tl.accent)
                                      : (isChecked() ? tl.selectedFill() : tl.border);
    p.setPen(QPen(outline, isChecked() || hasFocus() ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), outerRadius, outerRadius);
    // The chosen outline is dark already: the focus also fills the gap before the card, where it
    // stands against the page.
    if (hasFocus() && isChecked()) {
      p.setPen(QPen(chosenFocusRingColour(), 1.5));
      const double inner = std::max(0.0, outerRadius - 2);
      p.drawRoundedRect(frame.adjusted(2.25, 2.25, -2.25, -2.25), inner, inner);
    }
    const QRectF card = frame.adjusted(3.5, 3.5, -3.5, -3.5);
    const double r = Radii::circular(10);
    const bool dark = theme_ == TextCardTheme::dark;
    const QColor ground = dark ? QColor(0x0B, 0x0B, 0x0F) : QColor(0xFF, 0xFF, 0xFF);
    const QColor ink = dark ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x12, 0x04, 0x24);
    QPainterPath clip;
    clip.addRoundedRect(card, r, r);
    p.setClipPath(clip);
    p.fillRect(card, ground);
    if (!dark) {
      p.setPen(QPen(tl.divider, 1));
      p.drawPath(clip);
    }
    if (family_) {
      QFont words(*family_);
      words.setPixelSize(12);
      words.setWeight(QFont::DemiBold);
      p.setFont(words);
      p.setPen(ink);
      const QRectF wordsBox = card.adjusted(10, 14, -10, -26);
      p.drawText(wordsBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 QStringLiteral("One app, one message, every platform."));
      QFont handle(*family_);
      handle.setPixelSize(9);
      p.setFont(handle);
      p.setPen(withOpacity(ink, 0.7));
      p.drawText(card.adjusted(10, 0, -10, -8), Qt::AlignLeft | Qt::AlignBottom,
                 QStringLiteral("@you"));
    } else {
      paintIcon(p, TlIcon::add, QRectF(card.center() - QPointF(14, 14), QSizeF(28, 28)),
                withOpacity(ink, 0.8));
    }
    p.setClipping(false);
    if (isChecked()) paintSelectionCheckBadge(p, QRectF(card.right() - 24, card.top() + 6, 18, 18));
    p.setFont(currentTheme().text.labelMedium.font());
    p.setPen(isEnabled() ? tl.text : tl.textMuted);
    p.drawText(QRectF(0, 138, 132, height() - 138),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
  }

 private:
  TextCardTheme theme_;
  std::optional<QString> family_;
};

// A wrap of choice chips; each is named `key` and its value.
template <typename E>
QWidget* choiceChips(
    const QString& key,
    const std::vector<std::tuple<E, QString, std::optional<TlIcon>, QString>>& chips, E current,
    bool enabled, std::function<void(E)> chosen) {
  auto* box = new QWidget;
  auto* flow = new FlowLayout(box, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const auto& [value, label, icon, tooltip] : chips) {
    auto* pill = new OptionPill(label, value == current, icon, tooltip, box);
    pill->setObjectName(
        key + QString::fromUtf8(enumName(value).data(), static_cast<int>(enumName(value).size())));
    pill->setEnabled(enabled);
    const E v = value;
    QObject::connect(pill, &QAbstractButton::clicked, box, [chosen, v, current] {
      if (v != current) chosen(v);
    });
    flow->addWidget(pill);
  }
  return box;
}

class TextCardSection : public SettingsPageSection {
 public:
  explicit TextCardSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Text cards"), TlIcon::textCard,
                            QStringLiteral("For networks that only take photos: Instagram, "
                                           "Pinterest, TikTok, Snapchat.")) {}

 protected:
  void build() override {
    const AppSettings& s = ctx_.settings();
    const bool on = s.textCards;

    addSwitch(QStringLiteral("textCards"), QStringLiteral("Turn text-only posts into an image"),
              QStringLiteral("Your words, set large on a plain card with the TOLVARA signature. "
                             "The caption still carries the full text, hashtags and link."),
              on, true, [](AppSettings::Changes& c, bool v) { c.textCards = v; });
    addSwitch(QStringLiteral("text-card-every-network-setting"),
              QStringLiteral("Use the text card on every network"),
              QStringLiteral("Text-only posts get the same card on every network that takes "
                             "images, at each network's usual size, with your words as its "
                             "description. Networks without images get plain text. Each post can "
                             "change it with the card button in the toolbar, and under each card "
                             "you choose whether your text goes along."),
              s.textCardEveryNetwork, on,
              [](AppSettings::Changes& c, bool v) { c.textCardEveryNetwork = v; });

    auto* signature = new SettingRow(
        QStringLiteral("TOLVARA signature"),
        QStringLiteral("The purple rule, mark and name on the card. Turn it off for a plain card "
                       "with just your words and handle. You can also switch it per post under "
                       "the preview."));
    signature->setObjectName(QStringLiteral("textCardPlainPlatforms"));
    signature->setUnder(networkChips(
        ctx_, signature, QStringLiteral("text-card-signature-"), kCardNetworks,
        [&s](const std::string& id) { return s.textCardBranded(id); },
        [](const AppSettings& a, const std::string& id, bool branded) {
          AppSettings::Changes c;
          c.textCardPlainPlatforms = toggledIn(a.textCardPlainPlatforms, id, !branded);
          return a.copyWith(c);
        },
        on));
    addRow(signature);

    auto* handle = new SettingRow(
        QStringLiteral("Show @handle"),
        QStringLiteral("Your account's handle in the corner of the card. Turn it off where you "
                       "would rather not show it. You can also switch it per post under the "
                       "preview."));
    handle->setObjectName(QStringLiteral("textCardHandleHiddenPlatforms"));
    handle->setUnder(networkChips(
        ctx_, handle, QStringLiteral("text-card-handle-"), kCardNetworks,
        [&s](const std::string& id) { return s.textCardShowsHandle(id); },
        [](const AppSettings& a, const std::string& id, bool shown) {
          AppSettings::Changes c;
          c.textCardHandleHiddenPlatforms = toggledIn(a.textCardHandleHiddenPlatforms, id, !shown);
          return a.copyWith(c);
        },
        on));
    addRow(handle);

    // The card designer stores the defaults itself.
    const auto designLabel = [](const Json& stored) {
      const std::optional<CardDesign> design = CardDesign::tryParse(stored);
      return design ? QString::fromStdString(cardTemplateLabel(*design))
                    : QStringLiteral("the classic card");
    };
    auto* designer = new SettingRow(
        QStringLiteral("Card designer"),
        QStringLiteral("Templates, gradients, patterns, grain, a framed photo or cover art, the "
                       "waveform of a sound, and every text block in any font. Text cards: ") +
            designLabel(s.textCardDesign) + QStringLiteral(". Sound videos: ") +
            designLabel(s.audioCardDesign) +
            QStringLiteral(". Each post can change it under its preview."));
    designer->setObjectName(QStringLiteral("cardDesigner"));
    auto* designText =
        makeOutlinedButton(QStringLiteral("Design text cards…"), TlIcon::palette, designer);
    designText->setObjectName(QStringLiteral("text-card-design-setting"));
    designText->setEnabled(on);
    connect(designText, &QPushButton::clicked, this, [this] {
      openCardDesigner(this, ctx_.services, CardKind::text, CardDesignerScope::defaults);
    });
    auto* designAudio =
        makeOutlinedButton(QStringLiteral("Design sound video pictures…"), TlIcon::music, designer);
    designAudio->setObjectName(QStringLiteral("audio-card-design-setting"));
    connect(designAudio, &QPushButton::clicked, this, [this] {
      openCardDesigner(this, ctx_.services, CardKind::audio, CardDesignerScope::defaults);
    });
    designer->setButtonsUnder({designText, designAudio});
    addRow(designer);

    // Card style: one tile per card theme.
    auto* styles = new QWidget;
    auto* styleFlow = new FlowLayout(styles, 12, 12);
    styleFlow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [theme, label] : std::vector<std::pair<TextCardTheme, QString>>{
             {TextCardTheme::dark, QStringLiteral("White on black")},
             {TextCardTheme::light, QStringLiteral("Black on white")}}) {
      auto* tile = new CardPreviewTile(label, theme, fontFamilyOf(s.textCardFont),
                                       s.textCardTheme == theme, styles);
      tile->setObjectName(QStringLiteral("text-card-theme-") +
                          QString::fromStdString(std::string(enumName(theme))));
      tile->setEnabled(on);
      const TextCardTheme t = theme;
      connect(tile, &QAbstractButton::clicked, this, [this, t, current = s.textCardTheme] {
        if (t == current) return;
        AppSettings::Changes c;
        c.textCardTheme = t;
        ctx_.changes(this, c);
      });
      styleFlow->addWidget(tile);
    }
    auto* style = new SettingRow(
        QStringLiteral("Card style"),
        QStringLiteral("You can also switch it per post under the preview, or set your words "
                       "over a photo there."));
    style->setObjectName(QStringLiteral("textCardTheme"));
    style->setUnder(styles);
    dimWhenOff(style, on);
    addRow(style);

    // Font: one tile per built-in card font, then the font of the user's own.
    const std::optional<CaptionFontReference> custom =
        CaptionFontReference::tryParse(s.textCardCustomFont);
    auto* fonts = new QWidget;
    auto* fontFlow = new FlowLayout(fonts, 12, 12);
    fontFlow->setContentsMargins(0, 0, 0, 0);
    for (const TextCardFont font :
         {TextCardFont::original, TextCardFont::platform, TextCardFont::tiktokSans,
          TextCardFont::instagramSans, TextCardFont::timesNewRoman, TextCardFont::arial}) {
      const bool selected = !custom && s.textCardFont == font;
      auto* tile = new CardPreviewTile(QString::fromStdString(textCardFontLabel(font)),
                                       s.textCardTheme, fontFamilyOf(font), selected, fonts);
      tile->setObjectName(QStringLiteral("text-card-font-") +
                          QString::fromStdString(std::string(enumName(font))));
      tile->setEnabled(on);
      connect(tile, &QAbstractButton::clicked, this, [this, font, selected] {
        if (selected) return;
        // A built-in font replaces an imported one in the same change.
        AppSettings::Changes c;
        c.textCardFont = font;
        c.textCardCustomFont = Json::object();
        ctx_.changes(this, c);
      });
      fontFlow->addWidget(tile);
    }
    fontFlow->addWidget(moreFontsTile(s, custom, on, fonts));
    auto* fontRow = new SettingRow(
        QStringLiteral("Font"),
        QStringLiteral("The typeface of your words on the card: a built-in font, one installed "
                       "on this device, or a font file you import. The TOLVARA signature keeps "
                       "its own. You can also switch it per post under the preview."));
    fontRow->setObjectName(QStringLiteral("textCardFont"));
    fontRow->setUnder(fonts);
    dimWhenOff(fontRow, on);
    addRow(fontRow);

    auto* alignment = new SettingRow(
        QStringLiteral("Alignment"),
        QStringLiteral("How the lines of your words are lined up. Distributed spreads every line "
                       "across the card, the last one too. You can also switch it per post under "
                       "the preview."));
    alignment->setObjectName(QStringLiteral("textCardAlignment"));
    alignment->setUnder(choiceChips<TextCardAlignment>(
        QStringLiteral("text-card-alignment-"),
        {{TextCardAlignment::left, QStringLiteral("Left"), TlIcon::alignLeft,
          QStringLiteral("Lines start at the left edge")},
         {TextCardAlignment::center, QStringLiteral("Centre"), TlIcon::alignCenter,
          QStringLiteral("Lines are centred")},
         {TextCardAlignment::right, QStringLiteral("Right"), TlIcon::alignRight,
          QStringLiteral("Lines end at the right edge")},
         {TextCardAlignment::justify, QStringLiteral("Justify"), TlIcon::alignJustify,
          QStringLiteral("Lines fill the width, except the last one")},
         {TextCardAlignment::distributed, QStringLiteral("Distributed"), TlIcon::alignJustify,
          QStringLiteral("Every line fills the width, the last one too")}},
        s.textCardAlignment, on, [this](TextCardAlignment v) {
          AppSettings::Changes c;
          c.textCardAlignment = v;
          ctx_.changes(this, c);
        }));
    addRow(alignment);

    auto* shapes = new QWidget;
    auto* shapeColumn = new QVBoxLayout(shapes);
    shapeColumn->setContentsMargins(0, 0, 0, 0);
    shapeColumn->setSpacing(8);
    shapeColumn->addWidget(choiceChips<TextCardShape>(
        QStringLiteral("text-card-shape-"),
        {{TextCardShape::automatic, QStringLiteral("Network's own"), std::nullopt, {}},
         {TextCardShape::square, QStringLiteral("Square 1:1"), std::nullopt, {}},
         {TextCardShape::landscape, QStringLiteral("Landscape 16:9"), std::nullopt, {}},
         {TextCardShape::wide, QStringLiteral("Landscape 1.91:1"), std::nullopt, {}}},
        s.textCardShape, on, [this](TextCardShape v) {
          AppSettings::Changes c;
          c.textCardShape = v;
          ctx_.changes(this, c);
        }));
    shapeColumn->addWidget(choiceChips<TextCardLayout>(
        QStringLiteral("text-card-layout-"),
        {{TextCardLayout::full, QStringLiteral("Full card"), std::nullopt, {}},
         {TextCardLayout::panel, QStringLiteral("Quote card"), std::nullopt, {}}},
        s.textCardLayout, on, [this](TextCardLayout v) {
          AppSettings::Changes c;
          c.textCardLayout = v;
          ctx_.changes(this, c);
        }));
    auto* shape = new SettingRow(
        QStringLiteral("Shape and layout"),
        QStringLiteral("Each network's own shape, square, or landscape (16:9, or 1.91:1, the "
                       "widest Instagram, Facebook and LinkedIn show whole). A network that "
                       "shows pictures full screen, such as TikTok or a story, gets its own "
                       "frame with your card whole inside it. A quote card sets your words on a "
                       "card with rounded corners. You can also switch them per post in the "
                       "text card editor."));
    shape->setObjectName(QStringLiteral("textCardShape"));
    shape->setUnder(shapes);
    addRow(shape);

    addRow(captionRow(s));
  }

 private:
  // The imported font, shown chosen and in its own typeface once loaded; "More fonts…" while
  // there is none. Either opens the font list.
  QWidget* moreFontsTile(const AppSettings& s, const std::optional<CaptionFontReference>& custom,
                         bool on, QWidget* parent) {
    // Until the font is loaded the tile shows the words in the built-in font the card falls back
    // on.
    std::optional<QString> family = fontFamilyOf(s.textCardFont);
    if (custom)
      if (const auto alias = CaptionFonts::instance().registeredAlias(custom)) family = *alias;
    auto* tile = new CardPreviewTile(
        custom ? QString::fromStdString(custom->family) : QStringLiteral("More fonts\u2026"),
        s.textCardTheme, custom ? family : std::nullopt, custom.has_value(), parent);
    tile->setObjectName(QStringLiteral("text-card-font-more-setting"));
    tile->setEnabled(on);
    if (custom && !CaptionFonts::instance().registeredAlias(custom)) {
      QPointer<CardPreviewTile> shown(tile);
      auto* watcher = new QFutureWatcher<bool>(tile);
      connect(watcher, &QFutureWatcherBase::finished, tile, [watcher, shown, reference = *custom] {
        watcher->deleteLater();
        if (!shown) return;
        if (const auto alias = CaptionFonts::instance().registeredAlias(reference))
          shown->setFamily(*alias);
      });
      watcher->setFuture(
          CaptionFonts::instance().prepare(ctx_.services.storage()->root(), *custom));
    }
    const FontChoice current{s.textCardFont, custom};
    connect(tile, &QAbstractButton::clicked, this, [this, current] {
      QPointer<TextCardSection> self(this);
      const std::optional<FontChoice> choice = showFontChoiceSheet(
          this, ctx_.services, current, std::string("instagram"), QStringLiteral("Text card font"));
      if (!self || !choice || *choice == current) return;
      AppSettings::Changes c;
      if (choice->custom) {
        c.textCardCustomFont = choice->custom->toJson();
      } else {
        // A built-in font replaces an imported one in the same change.
        c.textCardFont = choice->font;
        c.textCardCustomFont = Json::object();
      }
      ctx_.changes(this, c);
    });
    return tile;
  }

  // How the caption is written on photos by default: a preview of the stored style and the
  // editor for it, which stores the style itself.
  SettingRow* captionRow(const AppSettings& s) {
    auto* row = new SettingRow(
        QStringLiteral("Caption on photos"),
        QStringLiteral("How your caption is written on TikTok and Instagram photos: on the photo "
                       "or in a block above it, its size, colours, background, alignment and "
                       "font. Turn it on per network in Posting, or per post under the "
                       "preview."));
    row->setObjectName(QStringLiteral("captionStyle"));
    auto* under = new QWidget(row);
    auto* column = new QVBoxLayout(under);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* preview = new CaptionPhotoPreview(under);
    preview->setObjectName(QStringLiteral("caption-style-preview"));
    const CaptionStyle style = CaptionStyle::fromJson(s.captionStyle);
    preview->setInputs("tiktok", std::nullopt,
                       QString::fromStdString(style.wordsFor("Your caption, on your photo.")),
                       style, s.photoFit);
    preview->setFixedSize(static_cast<int>(std::lround(132 * preview->frameAspect())), 132);
    column->addWidget(preview, 0, Qt::AlignLeft);
    auto* edit = makeOutlinedButton(QStringLiteral("Edit style"), TlIcon::palette, under);
    edit->setObjectName(QStringLiteral("caption-style-edit"));
    connect(edit, &QPushButton::clicked, this,
            [this] { showCaptionEditorSheet(this, ctx_.services, true, std::nullopt); });
    column->addWidget(edit, 0, Qt::AlignLeft);
    row->setUnder(under);
    return row;
  }

  void addSwitch(const QString& key, const QString& title, const QString& help, bool value,
                 bool enabled, void (*set)(AppSettings::Changes&, bool)) {
    std::function<void(bool)> changed;
    if (enabled)
      changed = [this, set](bool v) {
        AppSettings::Changes c;
        set(c, v);
        ctx_.changes(this, c);
      };
    auto* row = new SettingSwitch(title, help, value, std::move(changed));
    row->setObjectName(key);
    addRow(row);
  }

  // The picture rows fade while cards are off.
  static void dimWhenOff(QWidget* row, bool on) {
    if (on) return;
    auto* effect = new QGraphicsOpacityEffect(row);
    effect->setOpacity(0.45);
    row->setGraphicsEffect(effect);
  }
};

}  // namespace

SettingsPageSection* makeTextCardSection(SettingsContext& c) {
  return new TextCardSection(c);
}

}  // namespace tolvara
