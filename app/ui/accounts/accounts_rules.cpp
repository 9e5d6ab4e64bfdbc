#include "ui/accounts/accounts_rules.h"

#include <QLocale>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <set>

#include "adapters/adapter_exception.h"
#include "adapters/adapter_registry.h"
#include "auth/oauth_exception.h"
#include "http/http_failure.h"
#include "http/safe_details.h"
#include "state/account_connection.h"
#include "util/enum_names.h"
#include "widgets/failure_text.h"

namespace tolvara {

namespace {

QString accountsQ(const std::string& s) {
  return QString::fromStdString(s);
}

QString accountsPlural(int n, const QString& one, const QString& many) {
  return n == 1 ? one : many;
}

}  // namespace

// ---- Accounts page ---------------------------------------------------------------------------

const std::vector<AccountTierGroup>& accountTierGroups() {
  static const std::vector<AccountTierGroup> groups{
      {PlatformTier::openApi, QStringLiteral("Posts automatically"),
       QStringLiteral("Open networks: no keys, no fees, no review.")},
      {PlatformTier::byokApi, QStringLiteral("Uses your own API keys"),
       QStringLiteral("Official APIs through a developer app you created. Quotas shown below "
                      "each account.")},
      {PlatformTier::webSession, QStringLiteral("Web session (experimental)"),
       QStringLiteral("Drives the website you are signed into.")},
      {PlatformTier::handoff, QStringLiteral("Hand-off (you click Post)"),
       QStringLiteral("TOLVARA prepares the post and opens the app; works with any personal "
                      "account.")},
  };
  return groups;
}

std::vector<ConnectedAccount> accountsInGroupOrder(const std::vector<ConnectedAccount>& accounts) {
  std::vector<ConnectedAccount> out;
  out.reserve(accounts.size());
  for (const auto& group : accountTierGroups())
    for (const auto& account : accounts)
      if (account.tier == group.tier) out.push_back(account);
  return out;
}

QString accountsSubtitle(const std::vector<ConnectedAccount>& accounts) {
  if (accounts.empty()) return QStringLiteral("Connect the places you post to.");
  const auto automatic = std::count_if(accounts.begin(), accounts.end(),
                                       [](const auto& a) { return isAutomatic(a.tier); });
  return QStringLiteral("%1 connected · %2 post automatically")
      .arg(static_cast<qsizetype>(accounts.size()))
      .arg(static_cast<qsizetype>(automatic));
}

QString networkNameOf(const AdapterRegistry& registry, const std::string& platformId) {
  if (auto descriptor = registry.descriptor(platformId)) return accountsQ(descriptor->displayName);
  return accountsQ(platformId);
}

ToastWords setupsCopiedWords(int accountCount, bool keychainTimedOut, int unreadable) {
  QString message = accountCount == 1 ? QStringLiteral("Setup")
                                      : QStringLiteral("Setups of %1 accounts").arg(accountCount);
  message += QStringLiteral(" copied, without keys or passwords");
  if (keychainTimedOut) {
    return {message + QStringLiteral(". The keychain did not answer, so the keys of %1 %2 were "
                                     "not read: unlock it and copy again.")
                          .arg(unreadable)
                          .arg(accountsPlural(unreadable, QStringLiteral("account"),
                                              QStringLiteral("accounts"))),
            true};
  }
  if (unreadable > 0) {
    return {message + QStringLiteral(". The keys of %1 %2 could not be read on this device.")
                          .arg(unreadable)
                          .arg(accountsPlural(unreadable, QStringLiteral("account"),
                                              QStringLiteral("accounts"))),
            true};
  }
  return {message, false};
}

ToastWords disconnectedWords(const QString& network, int stillHeld) {
  if (stillHeld > 0) {
    return {
        QStringLiteral("%1 disconnected. %2 scheduled %3 still held there; delete %4 on %1.")
            .arg(network)
            .arg(stillHeld)
            .arg(accountsPlural(stillHeld, QStringLiteral("post is"), QStringLiteral("posts are")),
                 accountsPlural(stillHeld, QStringLiteral("it"), QStringLiteral("them"))),
        true};
  }
  return {network + QStringLiteral(" disconnected"), false};
}

QString disconnectQuestion(const ConnectedAccount& account) {
  return QStringLiteral(
             "TOLVARA forgets %1 and its keys on this device. Posts already published stay "
             "online. You can connect it again any time.")
      .arg(accountsQ(account.handle.value_or(account.displayName)));
}

// ---- Add-account flow ------------------------------------------------------------------------

AddAccountPlace addAccountPlaceOf(const QMap<QString, QString>& query,
                                  const AdapterRegistry& registry,
                                  const std::function<bool(const QString&)>& accountKnown) {
  const QString step = query.value(QStringLiteral("step"));
  if (step == QLatin1String("done")) {
    const QString account = query.value(QStringLiteral("account"));
    if (!account.isEmpty() && accountKnown && accountKnown(account))
      return {.step = AddAccountStep::done, .accountId = account};
    return {};
  }
  const QString platform = query.value(QStringLiteral("platform"));
  if (platform.isEmpty()) return {};
  const auto descriptor = registry.descriptor(platform.toStdString());
  if (!descriptor) return {};
  std::optional<PlatformTier> tier =
      enumFromName<PlatformTier>(query.value(QStringLiteral("tier")).toStdString());
  if (descriptor->tiers.size() == 1) tier = *descriptor->tiers.begin();
  if (!tier || !descriptor->supportsTier(*tier))
    return {.step = AddAccountStep::tier, .platformId = platform};
  return {.step = AddAccountStep::connect, .platformId = platform, .tier = tier};
}

QString addAccountLocation(const AddAccountPlace& place) {
  QUrlQuery query;
  switch (place.step) {
    case AddAccountStep::platform:
      return QStringLiteral("/accounts/add");
    case AddAccountStep::tier:
      query.addQueryItem(QStringLiteral("step"), QStringLiteral("tier"));
      query.addQueryItem(QStringLiteral("platform"), place.platformId);
      break;
    case AddAccountStep::connect:
      query.addQueryItem(QStringLiteral("step"), QStringLiteral("connect"));
      query.addQueryItem(QStringLiteral("platform"), place.platformId);
      if (place.tier)
        query.addQueryItem(QStringLiteral("tier"), accountsQ(std::string(enumName(*place.tier))));
      break;
    case AddAccountStep::done:
      query.addQueryItem(QStringLiteral("step"), QStringLiteral("done"));
      query.addQueryItem(QStringLiteral("account"), place.accountId);
      break;
  }
  return QStringLiteral("/accounts/add?") + query.toString(QUrl::FullyEncoded);
}

QString firstStepLocation(const PlatformDescriptor& descriptor) {
  const QString id = accountsQ(descriptor.id);
  if (descriptor.tiers.size() == 1)
    return addAccountLocation(
        {.step = AddAccountStep::connect, .platformId = id, .tier = *descriptor.tiers.begin()});
  return addAccountLocation({.step = AddAccountStep::tier, .platformId = id});
}

QString addAccountBackLocation(const AddAccountPlace& place, const AdapterRegistry& registry) {
  switch (place.step) {
    case AddAccountStep::platform:
      return QStringLiteral("/accounts");
    case AddAccountStep::tier:
    case AddAccountStep::done:
      return QStringLiteral("/accounts/add");
    case AddAccountStep::connect: {
      const auto descriptor = registry.descriptor(place.platformId.toStdString());
      if (!descriptor || descriptor->tiers.size() == 1) return QStringLiteral("/accounts/add");
      return addAccountLocation({.step = AddAccountStep::tier, .platformId = place.platformId});
    }
  }
  return QStringLiteral("/accounts/add");
}

const std::vector<PlatformFilter>& platformFilters() {
  static const std::vector<PlatformFilter> filters{
      PlatformFilter::notAdded, PlatformFilter::added,     PlatformFilter::personal,
      PlatformFilter::noKeys,   PlatformFilter::automatic, PlatformFilter::art,
      PlatformFilter::all};
  return filters;
}

QString platformFilterLabel(PlatformFilter filter) {
  switch (filter) {
    case PlatformFilter::notAdded:
      return QStringLiteral("Not added yet");
    case PlatformFilter::added:
      return QStringLiteral("Added");
    case PlatformFilter::personal:
      return QStringLiteral("Personal accounts");
    case PlatformFilter::noKeys:
      return QStringLiteral("No developer keys");
    case PlatformFilter::automatic:
      return QStringLiteral("Posts automatically");
    case PlatformFilter::art:
      return QStringLiteral("Art and portfolios");
    case PlatformFilter::all:
      return QStringLiteral("All");
  }
  return {};
}

QString platformFilterDescription(PlatformFilter filter) {
  switch (filter) {
    case PlatformFilter::notAdded:
      return QStringLiteral("Platforms you have not added yet.");
    case PlatformFilter::added:
      return QStringLiteral(
          "Platforms you already post to. Pick one to add another account there.");
    case PlatformFilter::personal:
      return QStringLiteral(
          "Posts automatically with a personal account; no business or creator account needed.");
    case PlatformFilter::noKeys:
      return QStringLiteral("Posts automatically without a developer app or API keys.");
    case PlatformFilter::automatic:
      return QStringLiteral("Posts automatically, through an open API or with your own API keys.");
    case PlatformFilter::art:
      return QStringLiteral("Portfolio and gallery sites. They only receive artwork posts.");
    case PlatformFilter::all:
      return QStringLiteral("Every platform TOLVARA supports.");
  }
  return {};
}

bool platformFilterMatches(PlatformFilter filter, const PlatformDescriptor& d, int accountCount) {
  switch (filter) {
    case PlatformFilter::notAdded:
      return accountCount == 0;
    case PlatformFilter::added:
      return accountCount > 0;
    case PlatformFilter::personal:
      return d.personalAccounts && std::any_of(d.tiers.begin(), d.tiers.end(), [](PlatformTier t) {
               return t != PlatformTier::handoff;
             });
    case PlatformFilter::noKeys:
      return d.supportsTier(PlatformTier::openApi);
    case PlatformFilter::automatic:
      return d.supportsTier(PlatformTier::openApi) || d.supportsTier(PlatformTier::byokApi);
    case PlatformFilter::art:
      return d.isArtPlatform();
    case PlatformFilter::all:
      return true;
  }
  return true;
}

PlatformFilter initialPlatformFilter(bool anyAccount) {
  return anyAccount ? PlatformFilter::notAdded : PlatformFilter::all;
}

bool platformMatchesSearch(const PlatformDescriptor& d, const QString& term) {
  if (term.isEmpty()) return true;
  return accountsQ(d.displayName).toLower().contains(term) || accountsQ(d.id).contains(term);
}

std::vector<PlatformGroup> platformGroups(const std::vector<PlatformDescriptor>& registered) {
  struct Named {
    const char* title;
    std::vector<const char*> ids;
  };
  static const std::vector<Named> before{
      {"Open networks", {"mastodon", "bluesky", "misskey", "nostr", "lemmy", "matrix"}},
      {"Big platforms", {"x", "threads", "facebook", "linkedin", "reddit", "tumblr", "parler"}},
      {"Photo & video", {"instagram", "tiktok", "youtube_posts", "pinterest", "snapchat"}},
      {"Video sites", {"youtube", "rumble", "odysee", "bitchute"}},
  };
  static const std::vector<Named> after{
      {"Messaging", {"telegram", "discord", "whatsapp"}},
      {"Blogs & newsletters",
       {"wordpress", "ghost", "emdash", "writefreely", "micropub", "devto", "hashnode", "substack",
        "locals"}},
      {"Business", {"google_business"}},
  };
  auto find = [&](const std::string& id) -> const PlatformDescriptor* {
    for (const auto& d : registered)
      if (d.id == id) return &d;
    return nullptr;
  };
  std::set<std::string> placed;
  std::vector<PlatformGroup> groups;
  auto addNamed = [&](const Named& named) {
    PlatformGroup group{QString::fromUtf8(named.title), {}};
    for (const char* id : named.ids) {
      const PlatformDescriptor* d = find(id);
      if (!d || placed.contains(d->id)) continue;
      placed.insert(d->id);
      group.platforms.push_back(*d);
    }
    if (!group.platforms.empty()) groups.push_back(std::move(group));
  };
  for (const auto& named : before) addNamed(named);
  PlatformGroup art{QStringLiteral("Art and portfolios"), {}};
  for (const auto& d : registered) {
    if (!d.isArtPlatform() || placed.contains(d.id)) continue;
    placed.insert(d.id);
    art.platforms.push_back(d);
  }
  if (!art.platforms.empty()) groups.push_back(std::move(art));
  for (const auto& named : after) addNamed(named);
  PlatformGroup other{QStringLiteral("Other"), {}};
  for (const auto& d : registered)
    if (!placed.contains(d.id)) other.platforms.push_back(d);
  if (!other.platforms.empty()) groups.push_back(std::move(other));
  return groups;
}

std::vector<PlatformTier> offeredTiers(const PlatformDescriptor& descriptor) {
  std::vector<PlatformTier> out;
  for (PlatformTier tier : {PlatformTier::openApi, PlatformTier::byokApi, PlatformTier::handoff,
                            PlatformTier::webSession})
    if (descriptor.supportsTier(tier)) out.push_back(tier);
  return out;
}

QString tierPickerTitle(PlatformTier tier) {
  switch (tier) {
    case PlatformTier::openApi:
      return QStringLiteral("Post automatically");
    case PlatformTier::byokApi:
      return QStringLiteral("Use your own developer keys");
    case PlatformTier::handoff:
      return QStringLiteral("Hand off to the app");
    case PlatformTier::webSession:
      return QStringLiteral("Drive the website (experimental)");
  }
  return {};
}

QString quotaWindowWords(std::chrono::seconds window) {
  const auto s = window.count();
  constexpr long long kDay = 86400;
  constexpr long long kHour = 3600;
  if (s >= 28 * kDay) return QStringLiteral("month");
  if (s == kDay) return QStringLiteral("day");
  if (s > 0 && s % kDay == 0) return QStringLiteral("%1 days").arg(s / kDay);
  if (s == kHour) return QStringLiteral("hour");
  if (s > 0 && s % kHour == 0) return QStringLiteral("%1 hours").arg(s / kHour);
  if (s > 0 && s % 60 == 0) return QStringLiteral("%1 min").arg(s / 60);
  return QStringLiteral("%1 seconds").arg(s);
}

QStringList tierQuotaFacts(const PlatformDescriptor& descriptor, PlatformTier tier) {
  QStringList facts;
  for (const auto& rule : descriptor.quotas) {
    if (facts.size() == 3) break;
    if (rule.tier && *rule.tier != tier) continue;
    // Grouped as the descriptions write their figures ("about 1,600"): "1,666", not "1666".
    facts << QStringLiteral("%1 per %2: %3")
                 .arg(QLocale(QLocale::English, QLocale::UnitedStates)
                          .toString(static_cast<qlonglong>(rule.limit)))
                 .arg(quotaWindowWords(rule.window), accountsQ(rule.note));
  }
  return facts;
}

const std::vector<TierExplainerCard>& tierExplainerCards() {
  static const std::vector<TierExplainerCard> cards{
      {PlatformTier::openApi,
       QStringLiteral("Posts automatically"),
       {"mastodon", "bluesky", "nostr", "telegram", "discord", "misskey"}},
      {PlatformTier::byokApi,
       QStringLiteral("Uses your own keys"),
       {"x", "linkedin", "youtube", "threads", "pinterest", "tumblr"}},
      {PlatformTier::handoff,
       QStringLiteral("You click Post"),
       {"instagram", "tiktok", "facebook", "snapchat", "whatsapp", "substack"}},
  };
  return cards;
}

// ---- Connect form ----------------------------------------------------------------------------

QString connectFieldLabel(const ConnectField& field) {
  const QString label = accountsQ(field.label);
  if (field.required || label.contains(QLatin1String("optional"), Qt::CaseInsensitive))
    return label;
  return label + QStringLiteral(" (optional)");
}

bool isTokenField(const ConnectField& field) {
  // A pasted token, or a pasted password (WordPress's application password), signs in without
  // the browser.
  const QString key = accountsQ(field.key);
  return field.secret && (key.contains(QLatin1String("token"), Qt::CaseInsensitive) ||
                          key.contains(QLatin1String("password"), Qt::CaseInsensitive));
}

std::optional<QString> connectFieldError(const ConnectField& field, const QString& value) {
  const QString trimmed = value.trimmed();
  if (field.required && trimmed.isEmpty()) return accountsQ(field.label) + " is required";
  if (field.kind == FieldKind::url && !trimmed.isEmpty()) {
    const QString address =
        trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
      return QStringLiteral("That does not look like a web address");
  }
  return std::nullopt;
}

QString connectButtonLabel(bool browser, PlatformTier tier, const QString& displayName) {
  if (browser) return QStringLiteral("Sign in with ") + displayName;
  if (tier == PlatformTier::handoff) return QStringLiteral("Add ") + displayName;
  return QStringLiteral("Connect");
}

ConnectFailure connectFailureOf(std::exception_ptr error, const ConnectSpec& spec,
                                const std::map<std::string, std::string>& typedSecrets) {
  ConnectFailure out;
  std::string raw;
  std::string shown;
  try {
    std::rethrow_exception(error);
  } catch (const ConnectException& e) {
    raw = e.message();
    shown = raw;
    if (e.field() && std::any_of(spec.fields.begin(), spec.fields.end(),
                                 [&](const ConnectField& f) { return f.key == *e.field(); }))
      out.field = accountsQ(*e.field());
  } catch (const AuthCancelled& e) {
    raw = e.message();
    shown = raw;
    out.cancelled = true;
  } catch (const OAuthException& e) {
    raw = e.description() ? *e.description() : e.error().value_or(e.message());
    shown = "Sign-in failed: " + raw;
  } catch (const HttpFailure& e) {
    raw = e.body();
    // Cut on characters, not bytes, so a letter is never split.
    QString body = cleanFailureText(raw);
    if (body.size() > 300) body = body.left(300);
    out.shown = QStringLiteral("The server answered HTTP %1. %2")
                    .arg(e.response().statusCode)
                    .arg(body)
                    .trimmed();
    raw = "HTTP " + std::to_string(e.response().statusCode) + "\n" + raw;
  } catch (const std::exception& e) {
    raw = e.what();
    shown = raw;
  } catch (...) {
    raw = "unknown error";
    shown = raw;
  }
  std::optional<int> status;
  try {
    std::rethrow_exception(error);
  } catch (const HttpFailure& e) {
    status = e.response().statusCode;
  } catch (...) {
  }
  if (out.shown.isEmpty()) out.shown = cleanFailureText(shown);
  if (out.shown.isEmpty()) out.shown = QStringLiteral("unknown error");
  // A server that repeats a typed key back must not put it on the screen or the clipboard.
  const SecretGuard guard(typedSecrets);
  if (guard.reveals(out.shown.toStdString())) {
    out.shown =
        (status ? QStringLiteral("The server answered HTTP %1. ").arg(*status) : QString()) +
        QStringLiteral("Its answer was left out because it repeated a key you typed.");
  }
  out.details = guard.reveals(raw) ? out.shown : accountsQ(raw);
  return out;
}

}  // namespace tolvara
