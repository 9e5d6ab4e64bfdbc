#include "model/sign_in_status.h"

namespace tolvara {

namespace {

// A name from the list, the fallback for any other text; a value that is not text fails.
template <typename E>
E nameOr(const Json& json, std::string_view key, E fallback) {
  const Json* value = json::member(json, key);
  if (!value) return fallback;
  if (!value->is_string()) json::fail(key, "a value name");
  return enumFromName<E>(value->get_ref<const std::string&>()).value_or(fallback);
}

void putFlag(Json& out, const char* key, bool value) {
  if (value) out[key] = true;
}

}  // namespace

SignInStatus SignInStatus::fromLifetime(std::string accountId, const SignInLifetime& lifetime,
                                        bool hasConnection,
                                        const SignInObservations& observations) {
  SignInStatus status;
  status.accountId = std::move(accountId);
  status.expiresAt = lifetime.end;
  status.source = lifetime.source;
  status.limit = lifetime.limit;
  status.renewsItself = lifetime.renewsItself;
  status.state = lifetime.state;
  status.lastConfirmedAt = observations.lastConfirmedAt;
  status.lastAuthFailure = observations.lastAuthFailure;
  status.lastRenewedAt = observations.lastRenewedAt;
  status.about = lifetime.about;
  status.earlyRevocationPossible = lifetime.earlyRevocationPossible;
  status.unverified = lifetime.unverified;
  status.isHardDeadline = lifetime.isHardDeadline;
  status.usesCredential = lifetime.usesCredential;
  status.hasConnection = hasConnection;
  status.serverRead = observations.serverRead;
  status.serverReadAt = observations.serverReadAt;
  status.note = lifetime.note;
  return status;
}

SignInStatus SignInStatus::copyWith(const Changes& changes) const {
  SignInStatus out = *this;
  if (changes.lastAuthFailure) out.lastAuthFailure = changes.lastAuthFailure;
  if (changes.lastConfirmedAt) out.lastConfirmedAt = changes.lastConfirmedAt;
  if (changes.serverReadAt) out.serverReadAt = changes.serverReadAt;
  if (changes.clearLastAuthFailure) out.lastAuthFailure.reset();
  return out;
}

bool SignInStatus::hasEnded(Timestamp now) const {
  return expiresAt && now >= *expiresAt;
}

bool SignInStatus::endsSoon(Timestamp now) const {
  return expiresAt && now < *expiresAt && *expiresAt - now < kSignInEndsSoonWindow;
}

Json SignInStatus::toJson() const {
  Json out = Json::object();
  out["limit"] = enumName(limit);
  out["source"] = enumName(source);
  out["renewsItself"] = renewsItself;
  out["state"] = enumName(state);
  json::putIf(out, "expiresAt", expiresAt);
  json::putIf(out, "lastConfirmedAt", lastConfirmedAt);
  json::putIf(out, "lastAuthFailure", lastAuthFailure);
  json::putIf(out, "lastRenewedAt", lastRenewedAt);
  putFlag(out, "about", about);
  putFlag(out, "earlyRevocationPossible", earlyRevocationPossible);
  putFlag(out, "unverified", unverified);
  putFlag(out, "isHardDeadline", isHardDeadline);
  putFlag(out, "usesCredential", usesCredential);
  if (!hasConnection) out["hasConnection"] = false;
  if (serverRead) out["serverRead"] = serverRead->toJson();
  json::putIf(out, "serverReadAt", serverReadAt);
  json::putIf(out, "note", note);
  return out;
}

SignInStatus SignInStatus::fromJson(std::string accountId, const Json& json) {
  json::requireObject(json, "a sign-in status");
  SignInStatus status;
  status.accountId = std::move(accountId);
  status.limit = nameOr(json, "limit", SignInLimit::undocumented);
  status.source = nameOr(json, "source", SignInDateSource::unknown);
  status.renewsItself = json::boolOr(json, "renewsItself", false);
  status.state = json::enumLenient(json, "state", SignInState::noDate);
  status.expiresAt = json::timestampOrNone(json, "expiresAt");
  status.lastConfirmedAt = json::timestampOrNone(json, "lastConfirmedAt");
  status.lastAuthFailure = json::timestampOrNone(json, "lastAuthFailure");
  status.lastRenewedAt = json::timestampOrNone(json, "lastRenewedAt");
  status.about = json::boolOr(json, "about", false);
  status.earlyRevocationPossible = json::boolOr(json, "earlyRevocationPossible", false);
  status.unverified = json::boolOr(json, "unverified", false);
  status.isHardDeadline = json::boolOr(json, "isHardDeadline", false);
  status.usesCredential = json::boolOr(json, "usesCredential", false);
  status.hasConnection = json::boolOr(json, "hasConnection", true);
  if (const Json* read = json::member(json, "serverRead"); read && read->is_object()) {
    status.serverRead = SignInServerRead::fromJson(*read);
  }
  status.serverReadAt = json::timestampOrNone(json, "serverReadAt");
  status.note = json::optionalString(json, "note");
  return status;
}

}  // namespace tolvara
