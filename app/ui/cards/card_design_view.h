// A live picture of a designed card, drawn by the same renderer as the published card: changes
// are debounced, one picture is drawn at a time, the newest request is drawn next, results that
// are out of date are dropped and the last good picture stays on screen meanwhile.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/card_design.h"
#include "media/card_geometry.h"
#include "media/card_text_layout.h"
#include "media/text_card_background.h"
#include "model/media_attachment.h"

namespace tolvara {

class AppServices;
class AppStorage;
class BusySpinner;

// What a live preview keeps from one drawing for the next: the decoded background photo and the
// layers drawn last, each reused while it stays the same. Used by one drawing at a time.
struct CardPreviewMemory;

// What one preview picture shows. An audio card carries `texts`; a text card does not.
struct CardPreviewRequest {
  CardDesign design{};
  std::string network{};
  QSize size{1080, 1080};
  // Room kept clear for the network's overlay buttons, measured on a 1080-wide card.
  CardSafeInsets insets{};
  // Text cards.
  std::optional<std::string> words{};
  std::optional<std::string> handle{};
  bool branded = true;
  std::optional<TextCardBackground> background{};
  // Audio cards.
  std::optional<CardTexts> texts{};
  std::optional<std::string> picture{};  // path of the cover picture
  std::optional<MediaAttachment> sound{};
  // The classic card, drawn instead of `design` when set. A text card: the render parameters of
  // its look (theme, font, style, handle, signature). An audio card: its "subtitle", "details" and
  // photo "fit", under the title of `texts`.
  std::optional<Json> classic{};

  [[nodiscard]] bool isAudio() const { return texts.has_value(); }
  // Every field that changes the picture, as one JSON text; equal identities draw alike.
  [[nodiscard]] std::string identity() const;
  bool operator==(const CardPreviewRequest& other) const { return identity() == other.identity(); }

  // The same request with its longer side at most 720 pixels (insets stay in card units).
  [[nodiscard]] CardPreviewRequest scaledToFit() const;
  // The encoded picture (JPEG). Blocks: call it on a worker. Throws when it cannot be drawn. A
  // memory given keeps what the next request of a live preview may use again.
  [[nodiscard]] QByteArray render(const AppStorage& storage,
                                  CardPreviewMemory* memory = nullptr) const;

 private:
  [[nodiscard]] QByteArray renderClassicTextCard(
      const std::optional<TextCardBackdrop>& backdrop) const;
  [[nodiscard]] QByteArray renderClassicAudioCard(const AppStorage& storage) const;
};

class CardDesignView : public QWidget {
  Q_OBJECT
 public:
  // Draws a request (already scaled to fit) into encoded picture bytes.
  using Renderer = std::function<QFuture<QByteArray>(const CardPreviewRequest&)>;

  // The published card's renderer on a worker of the preview pool, over the storage. One that
  // remembers keeps what it drew last for the next picture (a few pictures' worth of memory).
  static Renderer rendererOver(std::shared_ptr<AppStorage> storage, bool remember = false);

  // Draws with the real renderer on a worker, over the workspace's storage. A view with a delay
  // is edited live and remembers what it drew; one without (a thumbnail) keeps nothing.
  CardDesignView(AppServices& services, CardPreviewRequest request, int delayMs,
                 QWidget* parent = nullptr);
  CardDesignView(Renderer renderer, CardPreviewRequest request, int delayMs,
                 QWidget* parent = nullptr);
  ~CardDesignView() override;

  // A new request is drawn once it has stood for the delay; one equal to the newest changes
  // nothing.
  void setRequest(const CardPreviewRequest& request);

  // The picture is fitted into the widget and never drawn taller than this.
  void setMaximumPictureHeight(int height);
  void setCornerRadius(double radius) { radius_ = radius; }
  void setOutlined(bool outlined) { outlined_ = outlined; }

  [[nodiscard]] const CardPreviewRequest& wanted() const { return wanted_; }
  [[nodiscard]] const std::optional<CardPreviewRequest>& shown() const { return shown_; }
  [[nodiscard]] bool drawing() const { return drawing_.has_value(); }
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] bool hasPicture() const { return !picture_.isNull(); }
  [[nodiscard]] const QImage& picture() const { return picture_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 Q_SIGNALS:
  // A drawing finished and the view shows its outcome (a new picture, or the failure).
  void pictureShown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void drawNext();
  void done(const CardPreviewRequest& request, const std::optional<QByteArray>& bytes);
  [[nodiscard]] QRectF pictureBox() const;
  void placeSpinner();
  [[nodiscard]] double aspect() const;

  Renderer renderer_;
  int delayMs_;
  CardPreviewRequest wanted_;
  CardPreviewRequest pending_;
  std::optional<CardPreviewRequest> drawing_;
  std::optional<CardPreviewRequest> shown_;
  QImage picture_;
  bool failed_ = false;
  QTimer timer_;
  BusySpinner* spinner_ = nullptr;
  int maxHeight_ = 0;
  double radius_ = 0;
  bool outlined_ = false;
  // Font registrations seen; a picture drawn before the latest is drawn again.
  int fontRevision_ = 0;
  int drawingFontRevision_ = 0;
  int shownFontRevision_ = 0;
};

// On the UI thread, before the application object goes: lets every preview drawing still
// running finish, since each calls back to this thread.
void finishCardPreviews();

}  // namespace tolvara
