// Puts a photo behind a post's card words and tunes it (position, adjustments, overlay, word
// colour). Changes are stored as they are made; the live card on top can be dragged to move it.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fonts/caption_font_reference.h"
#include "media/text_card_background.h"
#include "media/text_card_painter.h"
#include "model/platform_descriptor.h"
#include "publish/target_preview.h"
#include "ui/cards/card_look.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace tolvara {

class AppServices;

// Answers the chosen file, or none when the user cancelled.
using CardPhotoPicker = std::function<std::optional<QString>(QWidget* parent)>;
// The system's file dialog for one JPEG, PNG or WebP file.
[[nodiscard]] std::optional<QString> pickCardPhotoFromPlatform(QWidget* parent);

// The photos a background can take: the post's pictures, without GIFs, videos and sound.
[[nodiscard]] std::vector<MediaAttachment> cardPhotosOnOffer(
    const std::vector<MediaAttachment>& media);
// A background on `photo` with the starting values (blur 12, dimming 0.35, ...).
[[nodiscard]] TextCardBackground newCardBackground(const MediaAttachment& photo);

// The card at the top of the sheet; dragging it moves the photo.
class CardBackgroundPreview : public QWidget {
  Q_OBJECT
 public:
  explicit CardBackgroundPreview(QWidget* parent = nullptr);
  void setCard(const TextCardPainterInput& input, QSizeF cardSize, double widest);
  [[nodiscard]] const std::optional<TextCardPainter>& painter() const { return painter_; }
  [[nodiscard]] QSizeF cardSize() const { return cardSize_; }

 Q_SIGNALS:
  void dragStarted();
  // The pointer moved by (dx, dy) pixels since the last report while pressed.
  void dragged(double dx, double dy);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<TextCardPainter> painter_;
  QSizeF cardSize_{1080, 1080};
  std::optional<QPointF> last_;
};

class CardBackgroundSheet : public QWidget {
  Q_OBJECT
 public:
  enum class Group { photo, adjust, overlay, words };

  CardBackgroundSheet(AppServices& services, CardLook look, QWidget* parent = nullptr);

  void setPhotoPicker(CardPhotoPicker picker) { pickPhoto_ = std::move(picker); }
  [[nodiscard]] Group group() const { return group_; }
  [[nodiscard]] bool picking() const { return picking_; }
  [[nodiscard]] CardBackgroundPreview* preview() const { return preview_; }
  // The background as the composer holds it now.
  [[nodiscard]] std::optional<TextCardBackground> background() const;

 Q_SIGNALS:
  void closeRequested();
  // A photo pick ended (chosen, cancelled or refused).
  void pickFinished();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Slider {
    QSlider* slider = nullptr;
    QLabel* text = nullptr;
    double scale = 1;
    std::function<double(const TextCardBackground&)> read;
    std::function<QString(double)> label;
  };

  void set(const std::optional<TextCardBackground>& background);
  void edit(const std::function<TextCardBackground(TextCardBackground)>& change);
  void pick(std::optional<TextCardBackground> current);
  void finishPick(const std::optional<TextCardBackground>& current,
                  const std::optional<MediaAttachment>& photo, const QString& failure);
  void choosePhoto(const MediaAttachment& photo);
  void arrange();
  void refresh();
  void refreshPreview();
  [[nodiscard]] std::string structureKey() const;
  void buildControls();
  void addPhotoControls(QVBoxLayout* column, const TextCardBackground& background);
  void addAdjustControls(QVBoxLayout* column, const TextCardBackground& background);
  void addOverlayControls(QVBoxLayout* column, const TextCardBackground& background);
  void addWordsControls(QVBoxLayout* column, const TextCardBackground& background);
  void addSlider(QVBoxLayout* column, const QString& label, double minimum, double maximum,
                 double scale, const QString& key,
                 std::function<double(const TextCardBackground&)> read,
                 std::function<QString(double)> text,
                 std::function<TextCardBackground(TextCardBackground, double)> write);
  void addColourChoice(QVBoxLayout* column, const QString& label, const QString& key,
                       std::uint32_t colour, std::function<void(std::uint32_t)> chosen);
  void chooseOwnWordsColour();

  AppServices& services_;
  CardLook look_;
  CardPhotoPicker pickPhoto_;
  Group group_ = Group::photo;
  bool picking_ = false;
  std::optional<TextCardBackground> lastBackground_;
  std::string shownKey_;
  bool built_ = false;
  bool wide_ = false;

  QBoxLayout* body_ = nullptr;
  QWidget* previewBox_ = nullptr;
  CardBackgroundPreview* preview_ = nullptr;
  QWidget* controls_ = nullptr;
  QVBoxLayout* controlsColumn_ = nullptr;
  std::vector<Slider> sliders_;
  QPushButton* centre_ = nullptr;
  std::optional<TextCardBackground> dragStart_;
  double dragX_ = 0;
  double dragY_ = 0;
};

// Shows the sheet for `look`: a dialog at most 680 by 860, or along the bottom of compact windows.
void showCardBackgroundSheet(QWidget* parent, AppServices& services, const CardLook& look);

}  // namespace tolvara
