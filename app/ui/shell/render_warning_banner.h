// The bar that says a picture was made without something the user chose: the sentences of the
// render warnings, and fonts the device lacks with a button to fetch each one that can be
// downloaded. It hides itself when there is nothing left to say.
#pragma once

#include <QFrame>
#include <QStringList>
#include <functional>
#include <vector>

#include "media/missing_font_offers.h"
#include "state/app_settings.h"

class QHBoxLayout;
class QLabel;

namespace tolvara {

class RenderWarningBanner : public QFrame {
  Q_OBJECT
 public:
  // Fetches a catalogue font with its questions; `done` says whether it arrived.
  using FontDownloader = std::function<void(QWidget* context, const CaptionFontReference& font,
                                            std::function<void(bool)> done)>;

  // Without a downloader no font is offered for download: each font line says to install or
  // import it instead.
  RenderWarningBanner(std::function<FontDownloadMode()> downloadMode, FontDownloader downloader,
                      QWidget* parent = nullptr);

  void addWarning(const QString& sentence);
  void addOffer(const MissingFontOffer& offer);

  // The lines shown, in order.
  [[nodiscard]] QStringList lines() const;
  // "Download <family>", with the size when the catalogue knows it.
  [[nodiscard]] static QString downloadLabel(const CaptionFontReference& font);

 private:
  [[nodiscard]] bool downloadable(const MissingFontOffer& offer) const;
  void present();
  void dismiss();
  void download(const CaptionFontReference& font);
  void refreshIcon();

  std::function<FontDownloadMode()> downloadMode_;
  FontDownloader downloader_;
  QStringList warnings_;
  std::vector<MissingFontOffer> offers_;
  QLabel* icon_;
  QLabel* text_;
  QHBoxLayout* actions_;
};

}  // namespace tolvara
