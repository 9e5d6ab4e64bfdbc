#include "adapters/nostr/nostr_adapter.h"

#include <algorithm>
#include <utility>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/nostr/nip19.h"
#include "adapters/nostr/nostr_descriptor.h"
#include "adapters/nostr/nostr_media_uploader.h"
#include "adapters/nostr/nostr_notes.h"
#include "adapters/sign_in_policies.h"
#include "adapters/thread_posting.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/control_characters.h"
#include "util/joined.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr std::size_t kNostrLargeEventBytes = 61440;

std::optional<std::string> nostrFormValue(const FormValues& values, const char* key) {
  const auto found = values.find(key);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

AdapterException nostrFailure(PublishErrorKind kind, std::string message) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = false});
}

std::string nostrShortKey(const std::string& npub) {
  if (npub.size() <= 18) return npub;
  return npub.substr(0, 12) + "\u2026" + npub.substr(npub.size() - 6);
}

std::string nostrNoteAddress(const std::string& id) {
  return kNostrWebViewer + Nip19::encode("note", id);
}

// The parts as they are signed. Nostr tools and relays write control characters differently
// when they work out an id (some escape them, NIP-01 keeps them raw), so a note that held one
// could be refused as having the wrong id; the text is signed without them.
std::vector<std::string> nostrParts(const PostVariant& variant) {
  std::vector<std::string> parts =
      variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text};
  for (std::string& part : parts) part = removeControlCharacters(part);
  return parts;
}

}  // namespace

std::string normaliseNostrMediaServer(const std::optional<std::string>& value) {
  if (!value) return kNostrDefaultMediaServer;
  const std::string trimmed = trimSpace(*value);
  if (trimmed.empty()) return {};
  const std::string withScheme =
      trimmed.find("://") == std::string::npos ? "https://" + trimmed : trimmed;
  const auto url = Url::parse(withScheme);
  // A key pasted here would read as a host name and end up in the account's plain config.
  if (!url || url->host.empty() || (url->scheme != "https" && url->scheme != "http") ||
      looksLikeNostrKey(trimmed)) {
    const std::string shown = looksLikeNostrKey(trimmed) ? "That" : "\"" + trimmed + "\"";
    throw ConnectException(shown + " is not a valid media server address.", "nip96Server");
  }
  std::string out = url->toString();
  if (out.ends_with('/')) out.pop_back();
  return out;
}

NostrAdapter::NostrAdapter() : NostrAdapter(NostrAdapterSettings{}) {}

NostrAdapter::NostrAdapter(NostrAdapterSettings settings)
    : settings_(std::move(settings)),
      unconfirmed_(settings_.unconfirmed ? settings_.unconfirmed
                                         : std::make_shared<UnconfirmedNotes>()) {}

PlatformDescriptor NostrAdapter::makeDescriptor() const {
  return nostrDescriptor();
}

std::vector<ConnectSpec> NostrAdapter::connectSpecs() const {
  return nostrConnectSpecs();
}

SignInPolicy NostrAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::nostr(account);
}

ProgressShape NostrAdapter::progressShape(const PostVariant& variant) const {
  return ProgressShape::forVariant(variant, ProgressFamily::waitNoNumber);
}

std::int64_t NostrAdapter::nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

RelayAuthSigner NostrAdapter::authSignerOf(const NostrKeys& keys) {
  return [keys](const std::string& relayUrl, const std::string& challenge) {
    return keys.sign("", nowSeconds(), kNostrRelayAuth,
                     NostrTags{{"relay", relayUrl}, {"challenge", challenge}});
  };
}

NostrKeys NostrAdapter::keysOf(const ConnectedAccount& account, const AccountSecrets& secrets) {
  const auto stored = secrets.find("privateKey");
  if (stored == secrets.end() || stored->second.empty()) {
    throw nostrFailure(PublishErrorKind::auth,
                       "The Nostr private key is missing. Reconnect this account.");
  }
  NostrKeys keys;
  try {
    keys = NostrKeys::parse(stored->second);
  } catch (const NostrFormatError& failure) {
    throw nostrFailure(PublishErrorKind::auth, std::string("The stored Nostr key is unusable (") +
                                                   failure.what() + "). Reconnect this account.");
  }
  const std::string pubkey = account.configString("pubkey");
  if (!pubkey.empty() && pubkey != keys.publicKeyHex) {
    throw nostrFailure(PublishErrorKind::auth,
                       "The stored Nostr key does not match this account's public key. Reconnect "
                       "this account.");
  }
  return keys;
}

std::vector<std::string> NostrAdapter::relaysOf(const ConnectedAccount& account) {
  std::vector<std::string> out;
  const auto found = account.config.find("relays");
  if (found == account.config.end()) return out;
  if (found->is_array()) {
    for (const Json& item : *found) {
      if (!item.is_string()) continue;
      if (std::string relay = trimSpace(item.get<std::string>()); !relay.empty())
        out.push_back(std::move(relay));
    }
  } else if (found->is_string()) {
    std::string piece;
    for (char c : found->get<std::string>() + " ") {
      if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!piece.empty()) out.push_back(piece);
        piece.clear();
      } else {
        piece += c;
      }
    }
  }
  return out;
}

std::optional<PlatformDescriptor> NostrAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  // Whether a media host is set is known where the settings are; the check that needs one is
  // made there, for every network that fetches media by link.
  if (account.tier == PlatformTier::handoff || !mediaServerOf(account).empty()) return std::nullopt;
  PlatformDescriptor own = descriptor();
  own.media.needsPublicUrl = true;
  return own;
}

std::string NostrAdapter::mediaServerOf(const ConnectedAccount& account) {
  const auto found = account.config.find("nip96Server");
  if (found == account.config.end() || !found->is_string()) return kNostrDefaultMediaServer;
  return trimSpace(found->get<std::string>());
}

// ---- Sign-in ----

ConnectResult NostrAdapter::connect(PlatformTier tier, const FormValues& values,
                                    AdapterContext& context) {
  const Timestamp now = context.now();
  if (tier == PlatformTier::handoff) {
    std::string name = trimSpace(nostrFormValue(values, "label").value_or(""));
    if (name.empty()) name = "Nostr (hand-off)";
    ConnectedAccount account{
        .id = "nostr-handoff-" + std::to_string(now.time_since_epoch().count()),
        .platformId = "nostr",
        .tier = PlatformTier::handoff,
        .displayName = name,
        .createdAt = now};
    return ConnectResult{.account = std::move(account), .secrets = {}};
  }

  NostrKeys keys;
  try {
    keys = NostrKeys::parse(nostrFormValue(values, "privateKey").value_or(""));
  } catch (const NostrFormatError& failure) {
    throw ConnectException(failure.what(), "privateKey");
  }
  std::vector<std::string> relays = parseRelays(nostrFormValue(values, "relays"));
  const std::string mediaServer = normaliseNostrMediaServer(nostrFormValue(values, "nip96Server"));

  if (isDefaultRelayList(relays)) {
    context.progress("Looking up your relay list");
    std::vector<std::string> asked = relays;
    asked.push_back(settings_.discoveryRelay);
    const std::vector<std::string> found =
        fetchWriteRelays(asked, context.log(), keys.publicKeyHex, authSignerOf(keys),
                         settings_.connector, settings_.relayListTimeout);
    relays = mergeRelayLists(found, relays);
    context.log().info("Nostr relay list (NIP-65): " +
                       (found.empty() ? std::string("none found")
                                      : std::to_string(found.size()) + " write relays"));
  }
  const std::string npub = keys.npub();
  const std::string shortKey = nostrShortKey(npub);
  context.log().info("Connected Nostr key " + shortKey + " with " + std::to_string(relays.size()) +
                     " relays");

  Json config = Json::object();
  config["pubkey"] = keys.publicKeyHex;
  config["npub"] = npub;
  config["relays"] = relays;
  config["nip96Server"] = mediaServer;
  ConnectedAccount account{.id = "nostr-" + keys.publicKeyHex,
                           .platformId = "nostr",
                           .tier = PlatformTier::openApi,
                           .displayName = "Nostr (" + shortKey + ")",
                           .handle = shortKey,
                           .profileUrl = kNostrWebViewer + npub,
                           .createdAt = now,
                           .config = std::move(config)};
  return ConnectResult{.account = std::move(account),
                       .secrets = AccountSecrets{{"privateKey", keys.privateKeyHex}}};
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> NostrAdapter::validate(const PostVariant& variant,
                                                    const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  const std::string server = mediaServerOf(account);
  if (server != kNostrDefaultMediaServer) {
    for (ValidationIssue& issue : issues) {
      if (issue.code != "media.image_too_large" && issue.code != "media.video_too_large") continue;
      issue = ValidationIssue::warning(issue.code,
                                       issue.message + " (" + kNostrDefaultMediaServerName +
                                           " free plan; your server may allow more)",
                                       issue.field);
    }
  }
  if (relaysOf(account).empty()) {
    issues.push_back(ValidationIssue::error(
        "nostr.no_relays", "This Nostr account has no relays configured", "account"));
  }
  if (variant.visibility != Visibility::public_) {
    issues.push_back(ValidationIssue::warning(
        "nostr.public_only", "Nostr notes are always public; the visibility setting is ignored",
        "visibility"));
  }
  const auto parts = nostrParts(variant);
  if (std::any_of(parts.begin(), parts.end(),
                  [](const std::string& part) { return part.size() > kNostrLargeEventBytes; })) {
    issues.push_back(ValidationIssue::warning(
        "nostr.event_large", "This note is very long; some relays reject events larger than 64 KB",
        "text"));
  }
  return issues;
}

std::optional<HandoffPlan> NostrAdapter::buildHandoff(const PostVariant& variant,
                                                      const ConnectedAccount&) const {
  const std::string text = variant.isThread() ? joined(variant.threadParts, "\n\n") : variant.text;
  HandoffPlan plan;
  plan.platformId = "nostr";
  plan.steps =
      "1. Share to your Nostr app (Amethyst, Damus, Primal, \u2026), or open Primal on the web.\n"
      "2. If the text is not filled in, paste it: TOLVARA copied it for you.\n"
      "3. Attach the media if needed, then post.";
  plan.text = text;
  plan.clipboardText = text;
  plan.media = variant.media;
  plan.appPackage = kNostrAndroidApp;
  plan.webAddress = kNostrWebClient;
  plan.method = HandoffMethod::shareSheet;
  if (variant.hasMedia())
    plan.note = "Most Nostr apps upload the shared photos to their own media server.";
  return plan;
}

// ---- Publishing ----

PublishResult NostrAdapter::publishPost(const PostVariant& variant, const ConnectedAccount& account,
                                        const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::unsupported,
                     .message = "This Nostr account uses hand-off: your Nostr app signs the note"});
  }
  const NostrKeys keys = keysOf(account, secrets);
  const std::vector<std::string> relays = relaysOf(account);
  if (relays.empty()) {
    throw nostrFailure(PublishErrorKind::configuration,
                       "No relays configured for this Nostr account. Add at least one wss:// "
                       "relay.");
  }
  const std::vector<std::string> parts = nostrParts(variant);
  const std::size_t count = parts.size();
  // A retry goes on after the parts an earlier attempt left live; they are never sent again.
  std::vector<std::string> live(
      variant.postedThreadIds.begin(),
      variant.postedThreadIds.begin() +
          static_cast<std::ptrdiff_t>(std::min(variant.postedThreadIds.size(), count)));

  // A part whose earlier note no relay confirmed goes out as that same note, so relays that
  // hold it already keep one. It must still be the part the user wrote and reply where it did.
  std::vector<std::string> noteKeys(count);
  std::vector<std::string> fingerprints(count);
  std::vector<std::optional<NostrEvent>> resent(count);
  {
    std::vector<std::string> chain = live;
    bool linked = true;
    for (std::size_t i = live.size(); i < count; ++i) {
      noteKeys[i] = UnconfirmedNotes::key(account.id, variant.postId, i);
      fingerprints[i] = UnconfirmedNotes::fingerprint(variant, i, parts[i]);
      const auto kept = unconfirmed_->find(noteKeys[i], fingerprints[i]);
      if (!linked || !kept || kept->pubkey != keys.publicKeyHex) {
        linked = false;
        continue;
      }
      const std::optional<std::string> root =
          chain.empty() ? std::nullopt : std::optional(chain.front());
      const std::optional<std::string> parent =
          chain.size() > 1 ? std::optional(chain.back()) : std::nullopt;
      if (UnconfirmedNotes::threadLinks(kept->tags) != std::pair(root, parent)) {
        linked = false;
        continue;
      }
      resent[i] = kept;
      chain.push_back(kept->id);
    }
  }
  // The run's log is where the user reads what happened to this post.
  if (const auto problem = unconfirmed_->takeProblem()) context.log().warn(*problem);

  // Each note carries the pictures of its own part; the parts already live need none, nor do the
  // notes sent again (they hold their files' addresses).
  std::vector<std::vector<NostrUploadedMedia>> uploadsOfPart(count);
  {
    std::vector<MediaAttachment> pending;
    std::vector<std::size_t> partOf;
    for (std::size_t i = live.size(); i < count; ++i) {
      if (resent[i]) continue;
      for (const MediaAttachment& m : variant.mediaOfPart(static_cast<std::int64_t>(i))) {
        pending.push_back(m);
        partOf.push_back(i);
      }
    }
    if (!pending.empty()) {
      NostrMediaUploader uploader(context, keys, mediaServerOf(account), &NostrAdapter::nowSeconds,
                                  settings_.pollInterval, 15);
      std::vector<NostrUploadedMedia> uploads = uploader.uploadAll(pending);
      for (std::size_t k = 0; k < uploads.size() && k < partOf.size(); ++k) {
        uploadsOfPart[partOf[k]].push_back(std::move(uploads[k]));
      }
    }
  }

  context.progress("Connecting to " + std::to_string(relays.size()) + " relay" +
                   (relays.size() == 1 ? "" : "s"));
  RelayPool pool(settings_.connector, settings_.timings, context.log(), authSignerOf(keys));
  pool.openAll(relays, context.cancellation());
  context.throwIfCancelled();
  if (pool.live().empty()) throw AdapterException(classifyRelayFailures(pool.openFailures()));

  RelayBroadcast broadcast(
      pool, context.log(),
      BroadcastHooks{.progress = [&context](const std::string& line) { context.progress(line); },
                     .wait =
                         [&context](std::chrono::milliseconds pause) {
                           context.wait(
                               std::chrono::duration_cast<std::chrono::microseconds>(pause));
                         },
                     .checkCancelled = [&context] { context.throwIfCancelled(); },
                     .cancellation = context.cancellation()});

  const std::int64_t base =
      std::chrono::duration_cast<std::chrono::seconds>(context.now().time_since_epoch()).count();
  std::string relayHint;
  PublishResult result = postThread(
      count, live,
      ThreadSteps{
          .post =
              [&](std::size_t i, const std::optional<std::string>& replyTo) {
                const std::string label =
                    count == 1 ? std::string("the note")
                               : "part " + std::to_string(i + 1) + " of " + std::to_string(count);
                const std::vector<NostrUploadedMedia>& partUploads = uploadsOfPart[i];
                const NostrNoteLinks links{
                    .rootId = live.empty() ? std::nullopt : std::optional(live.front()),
                    .parentId = replyTo,
                    .relayHint = relayHint};
                const NostrEvent event =
                    resent[i] ? *resent[i]
                              : keys.sign(nostrNoteContent(parts[i], partUploads),
                                          base + static_cast<std::int64_t>(i), kNostrTextNote,
                                          buildNostrTags(i == 0, partUploads, links,
                                                         keys.publicKeyHex, variant, parts[i]));
                // Kept before it goes out: whatever happens to it, a later attempt sends this one.
                unconfirmed_->keep(noteKeys[i], fingerprints[i], event);
                const std::size_t sessions = pool.live().size();
                const std::string message = count > 1
                                                ? "Sending part " + std::to_string(i + 1) + " of " +
                                                      std::to_string(count) + " to " +
                                                      std::to_string(sessions) + " relays"
                                                : "Sending note to " + std::to_string(sessions) +
                                                      " relay" + (sessions == 1 ? "" : "s");
                const BroadcastOutcome outcome = context.creating(message, [&] {
                  BroadcastOutcome sent = broadcast.send(event, label);
                  if (!sent.accepted.empty() || !sent.nothingPosted) return sent;
                  for (const RelayAck& failure : sent.failures)
                    context.log().warn("Nostr relay " + failure.text());
                  // A relay that refused may still take it later, and one that said it holds
                  // nothing may only be slow to find it: the note stays, unless a new one mends
                  // what every relay refused.
                  if (UnconfirmedNotes::newEventMends(sent.failures))
                    unconfirmed_->drop(noteKeys[i]);
                  std::vector<RelayAck> all = sent.failures;
                  for (const RelayAck& failure : pool.openFailures()) all.push_back(failure);
                  throw AdapterException(classifyRelayFailures(all));
                });
                for (const RelayAck& failure : outcome.failures)
                  context.log().warn("Nostr relay " + failure.text());
                if (outcome.accepted.empty()) {
                  std::vector<std::string> texts;
                  for (const RelayAck& failure : outcome.failures) texts.push_back(failure.text());
                  PublishError unknown = context.outcomeUnknownError(joined(texts, "; "));
                  unknown.outcomeUnknown = true;
                  unknown.retryable = false;
                  throw AdapterException(unknown);
                }
                unconfirmed_->drop(noteKeys[i]);
                if (i == 0) relayHint = outcome.accepted.front().relay;
                live.push_back(event.id);
                std::vector<std::string> accepted;
                for (const RelayAck& ack : outcome.accepted)
                  accepted.push_back(ack.message.empty() ? ack.relay
                                                         : ack.relay + ": " + ack.message);
                context.log().info("Nostr note " + Nip19::encode("note", event.id) +
                                   " accepted by " + std::to_string(outcome.accepted.size()) + "/" +
                                   std::to_string(relays.size()) + " relays (" +
                                   joined(accepted, ", ") + ")");
                return PostedPart{.id = event.id, .address = nostrNoteAddress(event.id)};
              },
          .describe =
              [&](const std::exception& failure, std::size_t, std::int64_t posted) {
                return errorOf(
                    failure,
                    FailureSite{.account = account, .live = posted + context.livePostCount()},
                    context);
              }},
      context.clock());
  pool.close();
  // The thread's address is that of its first part, also when a retry posted only the rest.
  if (result.remoteId) result.remoteUrl = nostrNoteAddress(*result.remoteId);
  if (!result.success && result.error)
    context.log().warn("Nostr publish failed: " + result.error->message);
  return result;
}

}  // namespace tolvara
