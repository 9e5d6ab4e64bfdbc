#include "adapters/nostr/nostr_descriptor.h"

#include <string>

#include "adapters/nostr/relay_lists.h"
#include "util/joined.h"

namespace tolvara {

PlatformDescriptor nostrDescriptor() {
  PlatformDescriptor d;
  d.id = "nostr";
  d.displayName = "Nostr";
  d.iconKey = "nostr";
  d.homepage = kNostrIntroPage;
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.counting = CountingRule::utf8Bytes;
  text.threads = true;
  text.contentWarnings = true;
  text.markdown = false;
  text.html = false;
  text.hashtags = true;
  text.tagField = false;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "No protocol limit. Relays cap the whole event, typically at 64 KB (strfry) or 128 KB "
      "(nostr-rs-relay). Plain text only; hashtags are also added as \"t\" tags.";

  MediaRules& media = d.media;
  media.maxImages = 20;
  media.maxVideos = 20;
  media.mixedMedia = true;
  media.imageMaxBytes = 20971520;
  media.videoMaxBytes = 20971520;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp", "image/avif"};
  media.videoTypes = {"video/mp4", "video/quicktime", "video/webm"};
  media.altText = true;
  media.needsPublicUrl = false;
  media.mediaPerPart = true;
  media.note = std::string(
                   "Media is uploaded to a server and linked by URL (with NIP-92 imeta). The "
                   "protocol has no count limit; TOLVARA caps at 20. Size limit is the free ") +
               kNostrDefaultMediaServerName + " plan (20 MB per file).";
  media.maxAudio = 0;
  media.audioAsLink = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.requirements =
      "Just a Nostr key pair (your nsec private key). No email, phone number, sign-up or app "
      "review is needed, and any Nostr app can create a key for you.";
  d.pricing = std::string(
                  "Free with no quota. Individual relays may rate-limit or charge; free media "
                  "uploads to ") +
              kNostrDefaultMediaServerName + " are limited to 20 MB per file.";
  d.docsPath = "docs/platforms/nostr.md";
  d.supportsScheduling = false;
  d.linkField = false;
  return d;
}

std::vector<ConnectSpec> nostrConnectSpecs() {
  ConnectSpec openApi{
      .tier = PlatformTier::openApi,
      .fields = {ConnectField{.key = "privateKey",
                              .label = "Private key (nsec)",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Starts with nsec1 (or 64 hex characters). Your public key "
                                      "(npub) will not work: it cannot sign.",
                              .placeholder = "nsec1...",
                              .secret = true},
                 ConnectField{.key = "relays",
                              .label = "Relays",
                              .kind = FieldKind::multiline,
                              .required = false,
                              .help =
                                  "One wss:// address per line. A note counts as published when "
                                  "at least one relay has it. With the defaults, TOLVARA also adds "
                                  "the write relays from your published relay list (NIP-65).",
                              .defaultValue = joined(nostrDefaultRelays(), "\n")},
                 ConnectField{.key = "nip96Server",
                              .label = "Media server (NIP-96)",
                              .kind = FieldKind::url,
                              .required = false,
                              .help =
                                  "Where images and videos are uploaded. Leave empty to use only "
                                  "the media host from TOLVARA settings.",
                              .defaultValue = std::string(kNostrDefaultMediaServer)}},
      .usesBrowser = false,
      .intro = std::string(
                   "**Nostr needs no sign-up, no developer app and no API key.** Your identity "
                   "is a key pair.\n"
                   "\n"
                   "1. Open your Nostr app (Damus, Amethyst, Primal, ...) and find the setting "
                   "that shows your **private key**. It starts with `nsec1`. If you do not have "
                   "one yet, any Nostr app can create it for you.\n"
                   "2. Paste it below. TOLVARA keeps it in your device's secure storage and only "
                   "uses it to sign your notes. Anyone with this key can post as you, so never "
                   "share it.\n"
                   "3. Optionally list the relays you write to (one per line). Leave the "
                   "defaults if unsure: TOLVARA then also uses the relay list you published "
                   "from another Nostr app.\n"
                   "\n"
                   "Media is uploaded to a media server (free ") +
               kNostrDefaultMediaServerName +
               " by default, 20 MB per file), or to your own media host if you set one up in "
               "TOLVARA settings."};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "label",
                              .label = "Name (optional)",
                              .kind = FieldKind::text,
                              .required = false,
                              .placeholder = "My Nostr"}},
      .usesBrowser = false,
      .intro =
          "**Keep your private key in your own Nostr app.** TOLVARA prepares the note, copies "
          "the text and hands it to\n"
          "a Nostr web client, or your own Nostr app through the clipboard.\n"
          "Your app signs and publishes it. Nothing to paste here except an optional name for "
          "this account.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {openApi, handoff};
}

}  // namespace tolvara
