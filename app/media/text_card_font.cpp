#include "media/text_card_font.h"

namespace tolvara {

const QStringList& textCardEmojiFallbacks() {
  static const QStringList families{QStringLiteral("Segoe UI Emoji"),
                                    QStringLiteral("Apple Color Emoji"),
                                    QStringLiteral("Noto Color Emoji"),
                                    QStringLiteral("Segoe UI Symbol"),
                                    QStringLiteral("Noto Sans"),
                                    QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("Microsoft YaHei"),
                                    QStringLiteral("PingFang SC"),
                                    QStringLiteral("Inter")};
  return families;
}

PictureTextStyle textCardFontStyle(TextCardFont font, const QColor& colour, double size,
                                   double lineHeight) {
  QStringList families;
  int weight = 600;
  double spacingEm = -0.012;
  switch (font) {
    case TextCardFont::original:
    case TextCardFont::platform:
      families = {QStringLiteral("Inter")};
      break;
    case TextCardFont::tiktokSans:
      // Its "wght" axis at 700 is the weight: variable axes need a newer Qt than this one.
      families = {QStringLiteral("TikTok Sans"), QStringLiteral("Inter")};
      weight = 700;
      spacingEm = -0.01;
      break;
    case TextCardFont::instagramSans:
      families = {QStringLiteral("Instagram Sans"), QStringLiteral("Instagram Sans Headline"),
                  QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"),
                  QStringLiteral("Roboto")};
      weight = 700;
      spacingEm = -0.01;
      break;
    case TextCardFont::timesNewRoman:
      families = {QStringLiteral("Times New Roman"),  QStringLiteral("Times"),
                  QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"),
                  QStringLiteral("Noto Serif"),       QStringLiteral("DejaVu Serif")};
      weight = 400;
      spacingEm = 0;
      break;
    case TextCardFont::arial:
      families = {QStringLiteral("Arial"),           QStringLiteral("Helvetica"),
                  QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                  QStringLiteral("Roboto"),          QStringLiteral("DejaVu Sans")};
      weight = 700;
      spacingEm = 0;
      break;
  }
  PictureTextStyle style;
  // Inter closes every list: where none of a network's fonts is installed, the first fallback
  // found would otherwise be an emoji font, whose wide spaces spread the words apart.
  if (families.back() != QStringLiteral("Inter")) families << QStringLiteral("Inter");
  style.families = families + textCardEmojiFallbacks();
  style.size = size;
  style.weight = weight;
  style.letterSpacing = spacingEm * size;
  style.lineHeight = lineHeight;
  style.color = colour;
  return style;
}

TextCardFont textCardFontOn(TextCardFont font, std::string_view platformId) {
  if (font != TextCardFont::platform) return font;
  if (platformId == "tiktok") return TextCardFont::tiktokSans;
  if (platformId == "instagram") return TextCardFont::instagramSans;
  return TextCardFont::original;
}

}  // namespace tolvara
