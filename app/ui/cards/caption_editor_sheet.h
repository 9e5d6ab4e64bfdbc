// The caption editor: how the caption written on a photo (or in a band above it) looks, for the
// post being written or as the default of new posts, with a live preview. Every change is stored
// at once; closing the sheet keeps what was chosen.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/caption_style.h"
#include "util/json.h"

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CaptionPhotoPreview;
class ColorSwatch;
class OptionPill;
class TlSwitchField;

// What the sheet opens that lives elsewhere; an unset hook hides its control.
struct CaptionEditorHooks {
  // The font list for the network (may be none) and the style being edited: the style with the
  // chosen font, or nothing when the user cancelled.
  std::function<std::optional<CaptionStyle>(
      QWidget* parent, const std::optional<std::string>& platformId, const CaptionStyle& style)>
      pickFont;
  // The button that downloads a custom font (its stored reference) missing on this device.
  std::function<QWidget*(QWidget* parent, const Json& font)> missingFontButton;
};

// The nine colours the caption's swatch rows offer, in their order (opaque ARGB).
[[nodiscard]] const std::vector<std::uint32_t>& captionSwatchColours();
// "white", "black", ... for the nine swatches; "#" and six hex digits for any other colour.
[[nodiscard]] QString captionColourName(std::uint32_t argb);

class CaptionEditorSheet : public QWidget {
  Q_OBJECT
 public:
  // `defaults`: the default style of new posts (in the settings) rather than this post's.
  CaptionEditorSheet(AppServices& services, bool defaults, std::optional<std::string> platformId,
                     CaptionEditorHooks hooks = {}, QWidget* parent = nullptr);

  [[nodiscard]] const CaptionStyle& style() const { return style_; }
  [[nodiscard]] CaptionPhotoPreview* preview() const { return preview_; }
  // The preview stands beside the controls rather than above them.
  [[nodiscard]] bool previewBeside() const { return beside_; }
  [[nodiscard]] QSize sizeHint() const override;

 Q_SIGNALS:
  void closeRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct SliderRow {
    QWidget* row = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
  };

  void buildNetworkSwitches(QWidget* body, QVBoxLayout* list);
  void buildWordsField(QWidget* body, QVBoxLayout* list);
  QWidget* swatchRow(const QString& name, const QString& key, QWidget* parent,
                     std::vector<ColorSwatch*>& swatches,
                     const std::function<void(std::uint32_t)>& choose);
  SliderRow sliderRow(const QString& label, const QString& key, int steps, QWidget* parent,
                      const std::function<CaptionStyle(int position)>& styleAt);
  // The style becomes `next`: the controls and the preview follow, and it is stored unless
  // `store` is false (a slider being dragged stores when it is let go).
  void apply(const CaptionStyle& next, bool store = true);
  void store();
  void refresh();
  void refreshPreview();
  void refreshSwitches();
  void checkCustomFont();
  void placePreview();
  void reset();
  void saveAsDefault();
  void pickFont();
  void wordsEdited();
  [[nodiscard]] CaptionStyle defaultStyle() const;

  AppServices& services_;
  bool defaults_;
  std::optional<std::string> platformId_;
  CaptionEditorHooks hooks_;
  CaptionStyle style_;
  QString postWords_;
  bool beside_ = false;
  bool settingWords_ = false;

  QScrollArea* scroll_ = nullptr;
  QBoxLayout* split_ = nullptr;
  QWidget* previewColumn_ = nullptr;
  CaptionPhotoPreview* preview_ = nullptr;
  QPlainTextEdit* words_ = nullptr;
  std::map<std::string, TlSwitchField*> networkSwitches_;
  TlSwitchField* story_ = nullptr;
  std::vector<OptionPill*> placements_;
  OptionPill* automatic_ = nullptr;
  SliderRow size_;
  std::vector<ColorSwatch*> textSwatches_;
  std::vector<OptionPill*> backgrounds_;
  QWidget* backgroundSwatchRow_ = nullptr;
  std::vector<ColorSwatch*> backgroundSwatches_;
  SliderRow opacity_;
  std::vector<OptionPill*> alignments_;
  std::vector<OptionPill*> fonts_;
  OptionPill* customFont_ = nullptr;
  QWidget* missingFont_ = nullptr;
  QLabel* missingFontNote_ = nullptr;
  QWidget* missingFontButton_ = nullptr;
  OptionPill* bold_ = nullptr;
  OptionPill* shadow_ = nullptr;
  SliderRow lineSpacing_;
  SliderRow padding_;
  // Whether the custom font (by its stored form) can be drawn here; none while unknown.
  std::string fontCheckedFor_;
  std::optional<bool> fontReady_;
};

// Opens the sheet: along the bottom of compact windows, else a dialog at most 720 by 860.
// `defaults` true edits the default style of new posts; `platformId` is the network it was
// opened for, if any. Returns when the sheet is closed.
void showCaptionEditorSheet(QWidget* parent, AppServices& services, bool defaults,
                            std::optional<std::string> platformId,
                            const CaptionEditorHooks& hooks = {});

}  // namespace tolvara
