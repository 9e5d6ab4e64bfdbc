// The length ring of the editor and thread parts: the fullest network's use of its limit, and
// the part count once the text becomes a thread.
#pragma once

#include <QPixmap>
#include <QStaticText>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "widgets/look_transition.h"
#include "widgets/tone.h"

namespace tolvara {

struct CharRingView {
  double ratio = 0;  // clamped to 0 … 1 for the arc
  Tone tone = Tone::accent;
  bool noLimit = false;
  std::optional<QString> number;  // the figure beside the ring, when shown
  bool numberInRingColour = false;
  QString tooltip;
};

CharRingView charRingView(int used, std::optional<int> limit, int parts, bool showCount = true,
                          bool alwaysShowCount = false);

class CharRing : public QWidget {
  Q_OBJECT
 public:
  explicit CharRing(int size = 24, QWidget* parent = nullptr);
  void setValues(int used, std::optional<int> limit, int parts, bool showCount = true,
                 bool alwaysShowCount = false);
  const CharRingView& view() const { return view_; }
  // The previous figure while it fades out under the new one.
  std::optional<QString> fadingNumber() const {
    return numberFade_.running() ? fadingNumber_ : std::nullopt;
  }
  // The share of the limit the arc shows now: behind the view's ratio while it animates.
  double shownRatio() const { return shownRatio_; }
  // The colour of what lies beneath the ring, asked at every paint: while it is opaque the ring
  // fills its box with it and repaints alone, without the widgets beneath it, at every step of
  // the figure's fade.
  void setBackdrop(std::function<QColor()> colour);
  QSize sizeHint() const override;
  // How many figures this ring laid out to learn their width; a figure of a form measured before,
  // by any ring in the same font, asks none.
  int figuresMeasured() const { return figuresMeasured_; }
  // The ring and its figure never give up room to a stretching neighbour: a cut figure reads
  // as another number.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor numberColour(const CharRingView& view) const;
  // The arc drawn for `ratio`, in sixteenths of a degree (clockwise, so negative).
  int arcSpan(double ratio) const;
  double stroke() const;
  // The full circle along the middle of the stroke, in device pixels.
  double arcLength() const;
  // Whether the ring paints its own box whole, over an opaque backdrop.
  bool paintsOwnBox() const;
  int size_;
  std::function<QColor()> backdrop_;
  CharRingView view_;
  double shownRatio_ = 0;
  QVariantAnimation animation_;
  // The figure that is fading out while the new one fades in.
  std::optional<QString> fadingNumber_;
  QColor fadingColour_;
  // The figure changes after most pauses in typing: three steps, the first with the change
  // itself, read as a fade with two repaints of their own.
  LookTransition numberFade_{this, 3};
  // Each step of the cross-fade draws pictures made once instead of stroking the arc and shaping
  // the figures again.
  const QPixmap& ringPicture(const QColor& track, const QColor& colour);
  const QStaticText& numberText(const QString& number);
  // Whether `number` is the figure shown or the one fading out: the two drawn at a time, so a
  // kept text or picture of either is not the one replaced.
  bool drawnNow(const QString& number) const;
  QFont font_;
  QString fontKey_;  // of `font_`, which the ring keeps
  double lineHeight_;  // of `font_`
  QPixmap ringPicture_;
  QPixmap trackPicture_;
  struct RingPictureKey {
    int span = 0;
    QRgb track = 0, colour = 0;
    double ratio = 0;
    bool operator==(const RingPictureKey&) const = default;
  } ringPictureKey_;
  std::array<QStaticText, 2> numberTexts_;
  // Over an opaque backdrop: a figure with the backdrop under it, the width of the figure's box.
  const QPixmap& numberPicture(const QString& number, const QColor& colour, const QColor& backdrop);
  struct NumberPicture {
    struct Key {
      QString number;
      QRgb colour = 0, backdrop = 0;
      double ratio = 0;
      QSize size;
      bool operator==(const Key&) const = default;
    } key;
    QPixmap picture;
  };
  std::array<NumberPicture, 2> numberPictures_;
  int figuresMeasured_ = 0;
  // The room the figure needs, asked by the layout and at every change of the figure.
  QSize hint_;
  QSize measuredHint();
  // The figure's width, measured once for each form a figure takes in this font.
  int numberWidth(const QString& number);
};

}  // namespace tolvara
