#include "media/missing_font_offers.h"

namespace tolvara {

MissingFontOffers& MissingFontOffers::instance() {
  static MissingFontOffers* offers = new MissingFontOffers;
  return *offers;
}

void MissingFontOffers::publish(const MissingFontOffer& offer) {
  Q_EMIT offered(offer);
}

}  // namespace tolvara
