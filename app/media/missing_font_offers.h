// Fonts a picture needed that this device lacks, published as they are found missing, so the
// interface can offer to fetch them. Only those listening at that moment hear an offer.
#pragma once

#include <QObject>
#include <QString>

#include "fonts/caption_font_reference.h"

namespace tolvara {

struct MissingFontOffer {
  CaptionFontReference font;
  // What was drawn without it, as a phrase ("the caption on the photo").
  QString usage;
};

class MissingFontOffers : public QObject {
  Q_OBJECT
 public:
  static MissingFontOffers& instance();
  void publish(const MissingFontOffer& offer);

 Q_SIGNALS:
  void offered(const tolvara::MissingFontOffer& offer);

 private:
  MissingFontOffers() = default;
};

}  // namespace tolvara
