// Fonts a picture needed that this device lacks, published as they are found missing, so the
// interface can offer to fetch them. Only those listening at that moment hear an offer.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace tolvara {

// Where a font can be downloaded from: an entry of the public font catalogue.
struct CaptionFontSource {
  QString provider = QStringLiteral("fontsource");
  QString id;
  QString version;
  std::optional<std::int64_t> bytes;
};

// A font chosen for drawing text onto a picture.
struct CaptionFont {
  QString family;
  std::optional<QString> path;
  std::optional<QString> fileId;
  std::optional<CaptionFontSource> source;
};

struct MissingFontOffer {
  CaptionFont font;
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
