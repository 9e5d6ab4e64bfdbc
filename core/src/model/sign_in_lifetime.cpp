#include "model/sign_in_lifetime.h"

namespace tolvara {

namespace {

using namespace sign_in_keys;

const std::string& valueOf(const SignInSecrets& secrets, const char* key) {
  static const std::string empty;
  auto found = secrets.find(key);
  return found == secrets.end() ? empty : found->second;
}

std::optional<Timestamp> dateOf(const SignInSecrets& secrets, const char* key) {
  return parseTimestamp(valueOf(secrets, key));
}

SignInDateSource sourceOf(const SignInSecrets& secrets, const char* key) {
  return enumFromName<SignInDateSource>(valueOf(secrets, key)).value_or(SignInDateSource::unknown);
}

bool endsSoonAt(const std::optional<Timestamp>& end, Timestamp now) {
  return end && now < *end && *end - now < kSignInEndsSoonWindow;
}

struct Make {
  SignInState state;
  std::optional<Timestamp> end = std::nullopt;
  SignInDateSource source = SignInDateSource::unknown;
  bool renewsItself = false;
  bool about = false;
  bool deadline = false;
  bool credential = false;
};

class Deriver {
 public:
  Deriver(const SignInPolicy& policy, const SignInSecrets& secrets, Timestamp now)
      : policy_(policy), now_(now) {
    accessExpiry_ = dateOf(secrets, kExpiresAt);
    refreshExpiry_ = dateOf(secrets, kRefreshExpiresAt);
    hasRefreshToken_ = !valueOf(secrets, kRefreshToken).empty();
    lastRenewed_ = dateOf(secrets, kLastRenewedAt);
    accessSource_ = sourceOf(secrets, kExpiresAtSource);
    refreshSource_ = sourceOf(secrets, kRefreshExpiresSource);
    refreshedAt_ = dateOf(secrets, kRefreshedAt);
    tokenIssuedAt_ = dateOf(secrets, kTokenIssuedAt);
    usedRecently_ =
        !valueOf(secrets, kTokenIssuedAt).empty() || !valueOf(secrets, kRefreshedAt).empty();
    storedCredential_ =
        !valueOf(secrets, kAppPassword).empty() && !valueOf(secrets, kAccessToken).empty();
  }

  SignInLifetime make(const Make& m) const {
    SignInLifetime out;
    out.state = m.state;
    out.end = m.end;
    out.source = m.source;
    out.limit = policy_.limit;
    out.renewsItself = m.renewsItself;
    out.about = m.about;
    out.endsSoon = endsSoonAt(m.end, now_);
    out.earlyRevocationPossible = m.end ? policy_.earlyRevocationPossible : false;
    out.unverified = policy_.unverified;
    out.isHardDeadline = m.deadline;
    out.idleLifetime = policy_.idleLifetime;
    out.note = policy_.note;
    out.usesCredential = m.credential;
    return out;
  }

  bool inFuture(Timestamp t) const { return t > now_; }

  SignInLifetime base() const {
    if (storedCredential_) {
      return make({.state = SignInState::renews, .renewsItself = true, .credential = true});
    }
    if (hasRefreshToken_ && refreshExpiry_ && inFuture(*refreshExpiry_)) {
      return make({.state = SignInState::renewsUntil,
                   .end = refreshExpiry_,
                   .source = refreshSource_,
                   .renewsItself = true,
                   .about = refreshSource_ == SignInDateSource::computed});
    }
    if (hasRefreshToken_ && !refreshExpiry_) {
      if (auto byDisuse = disuse(true)) return *byDisuse;
      return make({.state = SignInState::renews, .renewsItself = true});
    }
    // Here: no refresh token, or an expired one.
    std::optional<Timestamp> end = accessExpiry_;
    SignInDateSource source = accessSource_;
    if (hasRefreshToken_ && refreshExpiry_ &&
        (!accessExpiry_ || *refreshExpiry_ > *accessExpiry_)) {
      end = refreshExpiry_;
      source = refreshSource_;
    }
    const bool renewsWhenUsed = policy_.renewsWhenUsed || usedRecently_;
    const bool about = source == SignInDateSource::computed;
    if (!end) return make({.state = SignInState::noDate, .renewsItself = renewsWhenUsed});
    if (!inFuture(*end)) {
      return make({.state = SignInState::ended, .end = end, .source = source, .about = about});
    }
    return make({.state = renewsWhenUsed ? SignInState::renewsWhenUsed : SignInState::endsOn,
                 .end = end,
                 .source = source,
                 .renewsItself = renewsWhenUsed,
                 .about = about});
  }

  // The end of a sign-in that lasts a stretch after its last renewal.
  std::optional<SignInLifetime> disuse(bool renewsItself) const {
    if (!policy_.idleLifetime) return std::nullopt;
    std::optional<Timestamp> start = lastRenewed_;
    if (!start) start = refreshedAt_;
    if (!start) start = tokenIssuedAt_;
    if (!start && accessExpiry_) {
      start = *accessExpiry_ - policy_.tokenLifetime.value_or(std::chrono::seconds{0});
    }
    if (!start) return std::nullopt;
    Timestamp end = *start + *policy_.idleLifetime;
    if (accessExpiry_ && *accessExpiry_ > end) end = *accessExpiry_;
    const auto source = lastRenewed_ ? SignInDateSource::computed : SignInDateSource::unknown;
    SignInState state = SignInState::ended;
    if (inFuture(end)) {
      state = policy_.renewsWhenUsed ? SignInState::renewsWhenUsed : SignInState::renewsUntil;
    }
    return make({.state = state,
                 .end = end,
                 .source = source,
                 .renewsItself = renewsItself,
                 .about = true});
  }

  SignInLifetime withServerRead(SignInLifetime lifetime, const SignInServerRead& read) const {
    if (lastRenewed_ && read.readAt < *lastRenewed_) return lifetime;  // older than the renewal
    const auto end = read.earliestEnd();
    if (!end) return lifetime;
    SignInState state = SignInState::endsOn;
    if (!inFuture(*end)) {
      state = SignInState::ended;
    } else if (policy_.renewsWhenUsed) {
      state = SignInState::renewsWhenUsed;
    } else if (lifetime.renewsItself) {
      state = SignInState::renewsUntil;
    }
    return make({.state = state,
                 .end = end,
                 .source = SignInDateSource::serverReported,
                 .renewsItself = lifetime.renewsItself,
                 .credential = lifetime.usesCredential});
  }

  SignInLifetime withHardDeadline(SignInLifetime lifetime) const {
    const auto& deadline = policy_.hardDeadline;
    if (!deadline || (lifetime.end && *lifetime.end <= *deadline)) return lifetime;
    return make({.state = inFuture(*deadline) ? SignInState::endsOn : SignInState::ended,
                 .end = deadline,
                 .source = SignInDateSource::computed,
                 .deadline = true});
  }

 private:
  const SignInPolicy& policy_;
  Timestamp now_;
  std::optional<Timestamp> accessExpiry_;
  std::optional<Timestamp> refreshExpiry_;
  bool hasRefreshToken_ = false;
  std::optional<Timestamp> lastRenewed_;
  SignInDateSource accessSource_ = SignInDateSource::unknown;
  SignInDateSource refreshSource_ = SignInDateSource::unknown;
  std::optional<Timestamp> refreshedAt_;
  std::optional<Timestamp> tokenIssuedAt_;
  bool usedRecently_ = false;
  bool storedCredential_ = false;
};

}  // namespace

SignInLifetime deriveSignInLifetime(const SignInPolicy& policy, const SignInSecrets& secrets,
                                    Timestamp now,
                                    const std::optional<SignInServerRead>& serverRead) {
  const Deriver deriver(policy, secrets, now);
  if (!policy.known) return deriver.make({.state = SignInState::noDate});
  SignInLifetime lifetime = deriver.base();
  if (serverRead) lifetime = deriver.withServerRead(std::move(lifetime), *serverRead);
  return deriver.withHardDeadline(std::move(lifetime));
}

SignInSecrets stampSignInRenewal(const SignInSecrets& before, const SignInSecrets& after,
                                 Timestamp now) {
  SignInSecrets out = after;
  const std::pair<const char*, const char*> pairs[] = {{kExpiresAt, kExpiresAtSource},
                                                       {kRefreshExpiresAt, kRefreshExpiresSource}};
  for (const auto& [dateKey, sourceKey] : pairs) {
    const std::string& date = valueOf(after, dateKey);
    if (date.empty()) {
      out.erase(sourceKey);
    } else if (date != valueOf(before, dateKey) && valueOf(after, sourceKey).empty()) {
      out[sourceKey] = std::string(enumName(SignInDateSource::serverReported));
    }
  }
  out[kLastRenewedAt] = formatTimestamp(now);
  return out;
}

SignInSecrets stampNewSignIn(const SignInSecrets& secrets, Timestamp now) {
  if (secrets.empty()) return secrets;
  return stampSignInRenewal({}, secrets, now);
}

}  // namespace tolvara
