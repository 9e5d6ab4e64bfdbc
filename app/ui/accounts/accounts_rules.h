// What the accounts pages decide without drawing anything: the tier groups and their words,
// the toasts after copying setups and disconnecting, the place of the add-account flow in its
// query, platform filters and groups, and the connect form's labels, checks and failure texts.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "adapters/sign_in_form.h"
#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/platform_tier.h"

namespace tolvara {

class AdapterRegistry;

// ---- Accounts page ---------------------------------------------------------------------------

struct AccountTierGroup {
  PlatformTier tier;
  QString title;
  QString subtitle;
};
// Automatic, your keys, web session, hand-off: the page's order, not the enumeration's.
const std::vector<AccountTierGroup>& accountTierGroups();
// The list regrouped in that order, list order kept inside a group.
std::vector<ConnectedAccount> accountsInGroupOrder(const std::vector<ConnectedAccount>& accounts);
QString accountsSubtitle(const std::vector<ConnectedAccount>& accounts);
// The registry's display name, else the platform id.
QString networkNameOf(const AdapterRegistry& registry, const std::string& platformId);

struct ToastWords {
  QString text;
  bool warning = false;
};
ToastWords setupsCopiedWords(int accountCount, bool keychainTimedOut, int unreadable);
ToastWords disconnectedWords(const QString& network, int stillHeld);
QString disconnectQuestion(const ConnectedAccount& account);

// ---- Add-account flow ------------------------------------------------------------------------

enum class AddAccountStep { platform, tier, connect, done };

struct AddAccountPlace {
  AddAccountStep step = AddAccountStep::platform;
  QString platformId{};  // empty on the platform step
  std::optional<PlatformTier> tier{};
  QString accountId{};  // the done step's account
  bool operator==(const AddAccountPlace&) const = default;
};

// `accountKnown` says whether an account id exists (or was just connected here).
AddAccountPlace addAccountPlaceOf(const QMap<QString, QString>& query,
                                  const AdapterRegistry& registry,
                                  const std::function<bool(const QString&)>& accountKnown);
QString addAccountLocation(const AddAccountPlace& place);
// Straight to the form for a network with one tier, else to its tier step.
QString firstStepLocation(const PlatformDescriptor& descriptor);
// Where the flow's Back button leads from this place.
QString addAccountBackLocation(const AddAccountPlace& place, const AdapterRegistry& registry);

enum class PlatformFilter { notAdded, added, personal, noKeys, automatic, art, all };
const std::vector<PlatformFilter>& platformFilters();
QString platformFilterLabel(PlatformFilter filter);
QString platformFilterDescription(PlatformFilter filter);
bool platformFilterMatches(PlatformFilter filter, const PlatformDescriptor& descriptor,
                           int accountCount);
// `all` with no account yet, `notAdded` otherwise.
PlatformFilter initialPlatformFilter(bool anyAccount);
// `term` is trimmed and lower-cased by the caller.
bool platformMatchesSearch(const PlatformDescriptor& descriptor, const QString& term);

struct PlatformGroup {
  QString title;
  std::vector<PlatformDescriptor> platforms;
};
// Every registered network once, in the picker's groups; empty groups left out.
std::vector<PlatformGroup> platformGroups(const std::vector<PlatformDescriptor>& registered);

// The tiers in the tier picker's order that the network supports.
std::vector<PlatformTier> offeredTiers(const PlatformDescriptor& descriptor);
QString tierPickerTitle(PlatformTier tier);
QString quotaWindowWords(std::chrono::seconds window);
// At most three of the network's rules that apply to the tier, as "limit per window: note".
QStringList tierQuotaFacts(const PlatformDescriptor& descriptor, PlatformTier tier);

struct TierExplainerCard {
  PlatformTier tier;
  QString title;
  QStringList examples;
};
const std::vector<TierExplainerCard>& tierExplainerCards();

// ---- Connect form ----------------------------------------------------------------------------

QString connectFieldLabel(const ConnectField& field);
// A secret field whose key mentions a token or a password: pasted, it replaces the browser.
bool isTokenField(const ConnectField& field);
// The error of a typed value, or nothing when it passes.
std::optional<QString> connectFieldError(const ConnectField& field, const QString& value);
QString connectButtonLabel(bool browser, PlatformTier tier, const QString& displayName);

// What a failed connect attempt shows. The shown text is plain and cleaned of addresses; the
// details hold the raw text for "Copy details" (withheld when it repeats a typed secret).
struct ConnectFailure {
  QString field;  // the field the message belongs under; empty for the form
  QString shown;
  QString details;
  bool cancelled = false;  // the user closed the browser sign-in: a note, not an error
};
ConnectFailure connectFailureOf(std::exception_ptr error, const ConnectSpec& spec,
                                const std::map<std::string, std::string>& typedSecrets = {});

}  // namespace tolvara
