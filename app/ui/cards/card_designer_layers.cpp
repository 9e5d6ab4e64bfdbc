// The Background, Cover and Waveform groups of the card designer.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/media_attachment.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/renditions/card_design_renditions.h"
#include "ui/cards/card_designer_context.h"
#include "ui/cards/card_designer_rows.h"
#include "widgets/buttons.h"

namespace tolvara {

namespace {

template <typename Layer>
using LayerChange = std::function<void(Layer&)>;

// Each edit changes the layer of the design current when it is made, never a copy the rows were
// built from.
void editBackground(CardDesignerContext& context, const LayerChange<CardBackground>& change) {
  context.edit([change](CardDesign design) {
    change(design.background);
    return design;
  });
}

void editCover(CardDesignerContext& context, const LayerChange<CardCoverLayer>& change) {
  context.edit([change](CardDesign design) {
    change(design.cover);
    return design;
  });
}

void editWaveform(CardDesignerContext& context, const LayerChange<CardWaveformLayer>& change) {
  context.edit([change](CardDesign design) {
    change(design.waveform);
    return design;
  });
}

// An edit after which other rows are shown or hidden.
template <typename Edit, typename Change>
void editAndRebuild(CardDesignerContext& context, Edit edit, const Change& change) {
  edit(context, change);
  if (context.rebuild) context.rebuild();
}

QString zoomText(double value) {
  return QString::number(value, 'f', 1) + QStringLiteral("×");
}

void addGradientRows(CardDesignerContext& context, const CardBackground& background,
                     QVBoxLayout* column) {
  for (std::size_t i = 0; i < background.colors.size(); ++i) {
    addCardColor(column, QStringLiteral("Colour %1").arg(i + 1), background.colors[i],
                 [&context, i](std::uint32_t argb) {
                   editBackground(context, [i, argb](CardBackground& b) {
                     if (i < b.colors.size()) b.colors[i] = argb;
                   });
                 });
  }
  addCardSwitch(
      column, QStringLiteral("Three colours"), background.colors.size() == 3,
      [&context](bool three) {
        editAndRebuild(context, editBackground, [three](CardBackground& b) {
          // A gradient always keeps its first two stops; only the third comes and goes.
          const std::optional<std::uint32_t> third =
              b.colors.size() >= 3 ? std::optional(b.colors[2]) : std::nullopt;
          if (b.colors.size() > 2) b.colors.resize(2);
          if (three) b.colors.push_back(third.value_or(0xFF000000u));
        });
      },
      {}, QStringLiteral("card-gradient-three"));
  if (background.kind == CardFillKind::linear) {
    addCardSlider(column,
                  {QStringLiteral("Angle"), background.angle, 0, 360, 1, degreesText,
                   QStringLiteral("card-gradient-angle")},
                  [&context](double v) {
                    editBackground(context, [v](CardBackground& b) { b.angle = roundedTo(v, 0); });
                  });
    return;
  }
  addCardSlider(column,
                {QStringLiteral("Centre across"), background.centerX, 0, 1, 0.01, percentText},
                [&context](double v) {
                  editBackground(context, [v](CardBackground& b) { b.centerX = roundedTo(v); });
                });
  addCardSlider(column,
                {QStringLiteral("Centre down"), background.centerY, 0, 1, 0.01, percentText},
                [&context](double v) {
                  editBackground(context, [v](CardBackground& b) { b.centerY = roundedTo(v); });
                });
  addCardSlider(column, {QStringLiteral("Radius"), background.radius, 0.2, 2, 0.01, percentText},
                [&context](double v) {
                  editBackground(context, [v](CardBackground& b) { b.radius = roundedTo(v); });
                });
}

void addPhotoRows(CardDesignerContext& context, const CardBackground& background,
                  QVBoxLayout* column) {
  if (context.kind == CardKind::text) {
    const bool post = context.scope == CardDesignerScope::post;
    addCardMutedLine(column, post ? QStringLiteral("The card's background photo, with its "
                                                   "placement, colours, blur, dimming, tint and "
                                                   "gradient.")
                                  : QStringLiteral("Each post's card background photo. Without "
                                                   "one, the card is the colour below."));
    if (post && context.openPhotoSheet) {
      auto* open =
          makeOutlinedButton(QStringLiteral("Choose and adjust the photo…"), TlIcon::photo);
      open->setObjectName(QStringLiteral("card-designer-photo"));
      QObject::connect(open, &QPushButton::clicked, open,
                       [&context, open] { context.openPhotoSheet(open->window()); });
      column->addSpacing(8);
      column->addWidget(open, 0, Qt::AlignLeft);
    }
  } else {
    addCardMutedLine(column, QStringLiteral("The track's cover art, or the post's photo. Without "
                                            "either, the card is the colour below."));
    addCardSlider(column, {QStringLiteral("Blur"), background.photoBlur, 0, 30, 1, pixelsText},
                  [&context](double v) {
                    editBackground(context,
                                   [v](CardBackground& b) { b.photoBlur = roundedTo(v, 0); });
                  });
    addCardSlider(
        column, {QStringLiteral("Dimming"), background.photoDimming, 0, 0.8, 0.01, percentText},
        [&context](double v) {
          editBackground(context, [v](CardBackground& b) { b.photoDimming = roundedTo(v); });
        });
    addCardSlider(column, {QStringLiteral("Zoom"), background.photoZoom, 1, 4, 0.1, zoomText},
                  [&context](double v) {
                    editBackground(context,
                                   [v](CardBackground& b) { b.photoZoom = roundedTo(v, 1); });
                  });
    addCardSlider(
        column, {QStringLiteral("Across"), background.photoOffsetX, -1, 1, 0.01, percentText},
        [&context](double v) {
          editBackground(context, [v](CardBackground& b) { b.photoOffsetX = roundedTo(v); });
        });
    addCardSlider(
        column, {QStringLiteral("Down"), background.photoOffsetY, -1, 1, 0.01, percentText},
        [&context](double v) {
          editBackground(context, [v](CardBackground& b) { b.photoOffsetY = roundedTo(v); });
        });
  }
  addCardColor(column, QStringLiteral("Colour"), background.color, [&context](std::uint32_t argb) {
    editBackground(context, [argb](CardBackground& b) { b.color = argb; });
  });
}

void addPatternRows(CardDesignerContext& context, const CardBackground& background,
                    QVBoxLayout* column) {
  addCardSectionLabel(column, QStringLiteral("Pattern"));
  addCardEnumChips<CardPattern>(
      column, background.pattern,
      [&context](CardPattern pattern) {
        editAndRebuild(context, editBackground,
                       [pattern](CardBackground& b) { b.pattern = pattern; });
      },
      QStringLiteral("card-pattern"));
  if (background.pattern == CardPattern::none) return;
  addCardColorWithOpacity(
      column, QStringLiteral("Pattern"), background.patternColor, [&context](std::uint32_t argb) {
        editBackground(context, [argb](CardBackground& b) { b.patternColor = argb; });
      });
  addCardSlider(column, {QStringLiteral("Spacing"), background.patternScale, 8, 240, 1, pixelsText},
                [&context](double v) {
                  editBackground(context,
                                 [v](CardBackground& b) { b.patternScale = roundedTo(v, 0); });
                });
  addCardSlider(column,
                {background.pattern == CardPattern::dots ? QStringLiteral("Dot size")
                                                         : QStringLiteral("Thickness"),
                 background.patternThickness, 1, 80, 1, pixelsText},
                [&context](double v) {
                  editBackground(context,
                                 [v](CardBackground& b) { b.patternThickness = roundedTo(v, 0); });
                });
  if (background.pattern == CardPattern::stripes) {
    addCardSlider(
        column, {QStringLiteral("Angle"), background.patternAngle, 0, 180, 1, degreesText},
        [&context](double v) {
          editBackground(context, [v](CardBackground& b) { b.patternAngle = roundedTo(v, 0); });
        });
  }
}

// What the waveform switch says about the wave it draws.
QString waveformSubtitle(const CardDesignerContext& context) {
  if (context.kind == CardKind::text)
    return QStringLiteral("A decorative wave, shaped by your words.");
  std::optional<MediaAttachment> sound;
  if (context.scope == CardDesignerScope::post)
    sound = context.services.composer()->notifier()->state().audio();
  if (!sound)
    return QStringLiteral("Measured from WAV and AIFF files; a decorative wave for other formats.");
  if (!measuresWaveformOf(sound->mimeType))
    return QStringLiteral(
        "Decorative: TOLVARA measures WAV and AIFF files, and draws a wave shaped "
        "by this file for other formats.");
  const QString name = sound->fileName && !sound->fileName->empty()
                           ? QString::fromStdString(*sound->fileName)
                           : QStringLiteral("the sound file");
  return QStringLiteral("Measured from ") + name + QStringLiteral(".");
}

}  // namespace

void addBackgroundControls(CardDesignerContext& context, const CardDesign& design,
                           QVBoxLayout* column) {
  const CardBackground& background = design.background;
  addCardSectionLabel(column, QStringLiteral("Fill"));
  addCardEnumChips<CardFillKind>(
      column, background.kind,
      [&context](CardFillKind kind) {
        editAndRebuild(context, editBackground, [kind](CardBackground& b) { b.kind = kind; });
      },
      QStringLiteral("card-fill"));
  switch (background.kind) {
    case CardFillKind::solid:
      addCardColor(column, QStringLiteral("Colour"), background.color,
                   [&context](std::uint32_t argb) {
                     editBackground(context, [argb](CardBackground& b) { b.color = argb; });
                   });
      break;
    case CardFillKind::linear:
    case CardFillKind::radial:
      addGradientRows(context, background, column);
      break;
    case CardFillKind::image:
      addPhotoRows(context, background, column);
      break;
  }
  addPatternRows(context, background, column);
  addCardSectionLabel(column, QStringLiteral("Finish"));
  addCardSlider(column,
                {QStringLiteral("Grain"), background.grain, 0, 1, 0.01, percentText,
                 QStringLiteral("card-grain")},
                [&context](double v) {
                  editBackground(context, [v](CardBackground& b) { b.grain = roundedTo(v); });
                });
  addCardSlider(column,
                {QStringLiteral("Vignette"), background.vignette, 0, 1, 0.01, percentText,
                 QStringLiteral("card-vignette")},
                [&context](double v) {
                  editBackground(context, [v](CardBackground& b) { b.vignette = roundedTo(v); });
                });
}

void addCoverControls(CardDesignerContext& context, const CardDesign& design, QVBoxLayout* column) {
  const CardCoverLayer& cover = design.cover;
  const bool text = context.kind == CardKind::text;
  addCardSwitch(
      column,
      text ? QStringLiteral("Show the photo as a framed picture")
           : QStringLiteral("Show the cover art"),
      cover.visible,
      [&context](bool visible) {
        editAndRebuild(context, editCover, [visible](CardCoverLayer& c) { c.visible = visible; });
      },
      text ? QStringLiteral("The card's background photo, framed. A record shows even without "
                            "one.")
           : QStringLiteral("The track's cover art, else the post's photo. A record shows even "
                            "without one."),
      QStringLiteral("card-cover-visible"));
  if (!cover.visible) return;
  addCardSectionLabel(column, QStringLiteral("Shape"));
  addCardEnumChips<CardCoverShape>(
      column, cover.shape,
      [&context](CardCoverShape shape) {
        editAndRebuild(context, editCover, [shape](CardCoverLayer& c) { c.shape = shape; });
      },
      QStringLiteral("card-cover-shape"));
  addCardSlider(column,
                {QStringLiteral("Size"), cover.size, 0.1, 1, 0.01, percentText,
                 QStringLiteral("card-cover-size")},
                [&context](double v) {
                  editCover(context, [v](CardCoverLayer& c) { c.size = roundedTo(v); });
                });
  if (cover.shape == CardCoverShape::rounded) {
    addCardSlider(column,
                  {QStringLiteral("Corners"), cover.cornerRadius, 0, 0.5, 0.01, percentText},
                  [&context](double v) {
                    editCover(context, [v](CardCoverLayer& c) { c.cornerRadius = roundedTo(v); });
                  });
  }
  addCardSlider(column,
                {QStringLiteral("Rotation"), cover.rotation, -180, 180, 1, degreesText,
                 QStringLiteral("card-cover-rotation")},
                [&context](double v) {
                  editCover(context, [v](CardCoverLayer& c) { c.rotation = roundedTo(v, 0); });
                });
  addCardSectionLabel(column, QStringLiteral("Border"));
  addCardSlider(column, {QStringLiteral("Width"), cover.borderWidth, 0, 80, 1, pixelsText},
                [&context](double v) {
                  editCover(context, [v](CardCoverLayer& c) { c.borderWidth = roundedTo(v, 0); });
                });
  addCardColor(column, QStringLiteral("Colour"), cover.borderColor, [&context](std::uint32_t argb) {
    editCover(context, [argb](CardCoverLayer& c) { c.borderColor = argb; });
  });
  addCardSectionLabel(column, QStringLiteral("Shadow"));
  addCardSlider(column, {QStringLiteral("Strength"), cover.shadow, 0, 1, 0.01, percentText},
                [&context](double v) {
                  editCover(context, [v](CardCoverLayer& c) { c.shadow = roundedTo(v); });
                });
  addCardSlider(column, {QStringLiteral("Softness"), cover.shadowBlur, 0, 120, 1, pixelsText},
                [&context](double v) {
                  editCover(context, [v](CardCoverLayer& c) { c.shadowBlur = roundedTo(v, 0); });
                });
  addCardSlider(column, {QStringLiteral("Drop"), cover.shadowOffsetY, -120, 120, 1, pixelsText},
                [&context](double v) {
                  editCover(context, [v](CardCoverLayer& c) { c.shadowOffsetY = roundedTo(v, 0); });
                });
  column->addSpacing(8);
  addCardMutedLine(column, QStringLiteral("Move it in Layout."));
}

void addWaveformControls(CardDesignerContext& context, const CardDesign& design,
                         QVBoxLayout* column) {
  const CardWaveformLayer& waveform = design.waveform;
  addCardSwitch(
      column, QStringLiteral("Show the waveform"), waveform.visible,
      [&context](bool visible) {
        editAndRebuild(context, editWaveform,
                       [visible](CardWaveformLayer& w) { w.visible = visible; });
      },
      waveformSubtitle(context), QStringLiteral("card-waveform-visible"));
  if (!waveform.visible) return;
  addCardSectionLabel(column, QStringLiteral("Style"));
  addCardEnumChips<CardWaveformStyle>(
      column, waveform.style,
      [&context](CardWaveformStyle style) {
        editAndRebuild(context, editWaveform, [style](CardWaveformLayer& w) { w.style = style; });
      },
      QStringLiteral("card-waveform-style"));
  // The layer keeps its colour opaque and the opacity apart; the row shows them as one colour.
  addCardColorWithOpacity(column, QStringLiteral("Colour"),
                          withOpacity(waveform.color, waveform.opacity),
                          [&context](std::uint32_t argb) {
                            editWaveform(context, [argb](CardWaveformLayer& w) {
                              w.color = argb | 0xFF000000u;
                              w.opacity = roundedTo(((argb >> 24) & 0xFFu) / 255.0);
                            });
                          });
  addCardSlider(column, {QStringLiteral("Thickness"), waveform.thickness, 1, 60, 1, pixelsText},
                [&context](double v) {
                  editWaveform(context,
                               [v](CardWaveformLayer& w) { w.thickness = roundedTo(v, 0); });
                });
  addCardSlider(column,
                {QStringLiteral("Bars"), static_cast<double>(waveform.bars), 8, 256, 1, pixelsText,
                 QStringLiteral("card-waveform-bars")},
                [&context](double v) {
                  editWaveform(context, [v](CardWaveformLayer& w) {
                    w.bars = static_cast<int>(std::lround(v));
                  });
                });
  addCardSlider(column, {QStringLiteral("Height"), waveform.height, 0.03, 0.8, 0.01, percentText},
                [&context](double v) {
                  editWaveform(context, [v](CardWaveformLayer& w) { w.height = roundedTo(v); });
                });
  addCardSlider(column, {QStringLiteral("Width"), waveform.width, 0.1, 1, 0.01, percentText},
                [&context](double v) {
                  editWaveform(context, [v](CardWaveformLayer& w) { w.width = roundedTo(v); });
                });
  column->addSpacing(8);
  addCardMutedLine(column, QStringLiteral("Move it in Layout."));
}

}  // namespace tolvara
