// Every font download goes through here: the consent to contact the font service, the question
// before a large download, the install with its outcome told in toasts, the button placed where a
// font is missing, and the licence and more-weights dialogs of a downloaded font.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "fonts/caption_font_reference.h"

class QPushButton;

namespace tolvara {

class AppServices;

using FontDownloaded = std::function<void(std::optional<CaptionFontReference>)>;

// Answers true through `done` when downloads may go ahead; with the setting "ask" it asks first
// and "Allow" turns downloads on.
void ensureFontDownloadConsent(QWidget* context, AppServices& services,
                               std::function<void(bool)> done);

// Asks for consent, confirms a large download, installs the catalogue font `id` and answers the
// installed font, or nothing when the user declined or cancelled or the download failed (the
// failure is told in a toast). `done` is called on every path, even once `context` is gone.
void downloadFontWithPrompts(QWidget* context, AppServices& services, const std::string& id,
                             FontDownloaded done = {});

// The font comes from the catalogue and downloads are not turned off.
[[nodiscard]] bool canOfferFontDownload(const AppServices& services,
                                        const CaptionFontReference& font);
// "Download <family>", with the recorded size in brackets when the catalogue gave one.
[[nodiscard]] QString fontDownloadLabel(const CaptionFontReference& font);

// Placed under a "is not on this device" note: downloads the missing catalogue font, and shows
// while the same font installs from anywhere in the application. Nothing when it cannot be offered.
class MissingFontDownloadButton : public QWidget {
  Q_OBJECT
 public:
  MissingFontDownloadButton(AppServices& services, CaptionFontReference font,
                            QWidget* parent = nullptr);

 private:
  void refresh();

  AppServices& services_;
  CaptionFontReference font_;
  QPushButton* button_ = nullptr;
};

// The licence text of a downloaded font, in a dialog.
void showFontLicenseDialog(QWidget* context, AppServices& services, const DownloadedFont& font);
// Offers the weights of the font the service lists and this device lacks, and downloads the ones
// chosen.
void showAddFontWeightsDialog(QWidget* context, AppServices& services, const DownloadedFont& font);

}  // namespace tolvara
