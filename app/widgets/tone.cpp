#include "widgets/tone.h"

namespace tolvara {

ToneColors toneColors(Tone tone, const TlColors& tl) {
  switch (tone) {
    case Tone::neutral:
      return {tl.textMuted, tl.surfaceSunken};
    case Tone::accent:
      return {tl.accent, tl.accentSoft};
    case Tone::success:
      return {tl.success, tl.successSoft};
    case Tone::warning:
      return {tl.warning, tl.warningSoft};
    case Tone::danger:
      return {tl.danger, tl.dangerSoft};
    case Tone::info:
      return {tl.info, tl.infoSoft};
  }
  return {tl.textMuted, tl.surfaceSunken};
}

QString tierWord(PlatformTier tier) {
  switch (tier) {
    case PlatformTier::openApi:
      return QStringLiteral("Auto");
    case PlatformTier::byokApi:
      return QStringLiteral("Your keys");
    case PlatformTier::handoff:
      return QStringLiteral("Hand-off");
    case PlatformTier::webSession:
      return QStringLiteral("Web session");
  }
  return {};
}

QString tierSentence(PlatformTier tier) {
  switch (tier) {
    case PlatformTier::openApi:
      return QStringLiteral(
          "Posts automatically through the platform's open API. Nothing to pay, no review.");
    case PlatformTier::byokApi:
      return QStringLiteral(
          "Posts automatically through the official API using a developer app you create. "
          "Subject to the platform's quota.");
    case PlatformTier::handoff:
      return QStringLiteral(
          "TOLVARA prepares the post, copies the text and opens the app or website. You click "
          "Post. Works with any account.");
    case PlatformTier::webSession:
      return QStringLiteral(
          "Experimental: drives the website you are signed into. May break or break terms of "
          "service.");
  }
  return {};
}

Tone tierTone(PlatformTier tier) {
  switch (tier) {
    case PlatformTier::openApi:
      return Tone::success;
    case PlatformTier::byokApi:
      return Tone::info;
    case PlatformTier::handoff:
      return Tone::warning;
    case PlatformTier::webSession:
      return Tone::danger;
  }
  return Tone::neutral;
}

TlIcon tierIcon(PlatformTier tier) {
  switch (tier) {
    case PlatformTier::openApi:
      return TlIcon::send;
    case PlatformTier::byokApi:
      return TlIcon::key;
    case PlatformTier::handoff:
      return TlIcon::external;
    case PlatformTier::webSession:
      return TlIcon::globe;
  }
  return TlIcon::circle;
}

}  // namespace tolvara
