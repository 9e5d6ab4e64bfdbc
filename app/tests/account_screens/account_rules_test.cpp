// The decisions of the accounts pages without widgets: groups and toasts, the add-account
// flow's place in its query, filters and groups of the picker, and the connect form's labels,
// checks and failure texts.
#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include "adapters/adapter_exception.h"
#include "adapters/adapter_registry.h"
#include "auth/oauth_exception.h"
#include "http/http_failure.h"
#include "ui/accounts/accounts_rules.h"

namespace tolvara {
namespace {

// A registry of descriptor-only networks.
class DescriptorOnly : public PlatformAdapter {
 public:
  explicit DescriptorOnly(PlatformDescriptor d) : d_(std::move(d)) {}
  const PlatformDescriptor& descriptor() const override { return d_; }
  std::vector<ConnectSpec> connectSpecs() const override { return {ConnectSpec{}}; }
  ConnectResult connect(PlatformTier, const FormValues&, AdapterContext&) override { return {}; }

 protected:
  PublishResult publishPost(const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext&) override {
    return {};
  }

 private:
  PlatformDescriptor d_;
};

PlatformDescriptor network(std::string id, std::string name, std::set<PlatformTier> tiers,
                           bool art = false) {
  PlatformDescriptor d;
  d.id = std::move(id);
  d.displayName = std::move(name);
  d.tiers = std::move(tiers);
  d.defaultTier = *d.tiers.begin();
  if (art) d.categories = {PlatformCategory::art};
  return d;
}

std::shared_ptr<AdapterRegistry> smallRegistryPtr() {
  auto r = std::make_shared<AdapterRegistry>();
  r->add(std::make_shared<DescriptorOnly>(
      network("mastodon", "Mastodon", {PlatformTier::openApi, PlatformTier::handoff})));
  r->add(
      std::make_shared<DescriptorOnly>(network("telegram", "Telegram", {PlatformTier::openApi})));
  r->add(
      std::make_shared<DescriptorOnly>(network("instagram", "Instagram", {PlatformTier::handoff})));
  r->add(std::make_shared<DescriptorOnly>(
      network("artstation", "ArtStation", {PlatformTier::handoff}, true)));
  r->add(std::make_shared<DescriptorOnly>(network("zulip", "Zulip", {PlatformTier::byokApi})));
  return r;
}

const AdapterRegistry& smallRegistry() {
  static const auto registry = smallRegistryPtr();
  return *registry;
}

ConnectedAccount account(std::string id, PlatformTier tier) {
  ConnectedAccount a;
  a.id = std::move(id);
  a.tier = tier;
  return a;
}

TEST(AccountsPageRules, GroupsComeInTheirOwnOrderWhateverTheListOrder) {
  const std::vector<ConnectedAccount> list{
      account("h", PlatformTier::handoff), account("w", PlatformTier::webSession),
      account("k", PlatformTier::byokApi), account("o1", PlatformTier::openApi),
      account("o2", PlatformTier::openApi)};
  std::vector<std::string> ids;
  for (const auto& a : accountsInGroupOrder(list)) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"o1", "o2", "k", "w", "h"}));
  // Hand-off accounts do not post automatically.
  EXPECT_EQ(accountsSubtitle(list).toStdString(), "5 connected · 4 post automatically");
  EXPECT_EQ(accountsSubtitle({}).toStdString(), "Connect the places you post to.");
}

TEST(AccountsPageRules, ToastWords) {
  struct Case {
    int count;
    bool timedOut;
    int unreadable;
    const char* text;
    bool warning;
  };
  const Case cases[] = {
      {1, false, 0, "Setup copied, without keys or passwords", false},
      {3, false, 0, "Setups of 3 accounts copied, without keys or passwords", false},
      {3, false, 1,
       "Setups of 3 accounts copied, without keys or passwords. The keys of 1 account could not "
       "be read on this device.",
       true},
      {3, true, 2,
       "Setups of 3 accounts copied, without keys or passwords. The keychain did not answer, so "
       "the keys of 2 accounts were not read: unlock it and copy again.",
       true},
  };
  for (const auto& c : cases) {
    const ToastWords words = setupsCopiedWords(c.count, c.timedOut, c.unreadable);
    EXPECT_EQ(words.text.toStdString(), c.text);
    EXPECT_EQ(words.warning, c.warning) << c.text;
  }
  EXPECT_EQ(disconnectedWords("Mastodon", 0).text.toStdString(), "Mastodon disconnected");
  EXPECT_EQ(disconnectedWords("Mastodon", 1).text.toStdString(),
            "Mastodon disconnected. 1 scheduled post is still held there; delete it on Mastodon.");
  const ToastWords two = disconnectedWords("Mastodon", 2);
  EXPECT_EQ(two.text.toStdString(),
            "Mastodon disconnected. 2 scheduled posts are still held there; delete them on "
            "Mastodon.");
  EXPECT_TRUE(two.warning);
}

TEST(AccountsPageRules, DisconnectQuestionNamesTheHandleElseTheName) {
  ConnectedAccount a = account("a", PlatformTier::openApi);
  a.displayName = "Alice";
  EXPECT_TRUE(disconnectQuestion(a).startsWith("TOLVARA forgets Alice and its keys"));
  a.handle = "@alice@mastodon.test";
  EXPECT_TRUE(disconnectQuestion(a).startsWith("TOLVARA forgets @alice@mastodon.test and"));
}

TEST(AddAccountPlace, ReadFromTheQuery) {
  const AdapterRegistry& registry = smallRegistry();
  const auto known = [](const QString& id) { return id == "acc-1"; };
  struct Case {
    QMap<QString, QString> query;
    AddAccountPlace place;
  };
  const std::vector<Case> cases{
      {{}, {}},
      // One tier: straight to the form, whatever the query says about the tier.
      {{{"platform", "telegram"}},
       {.step = AddAccountStep::connect, .platformId = "telegram", .tier = PlatformTier::openApi}},
      {{{"platform", "telegram"}, {"tier", "handoff"}},
       {.step = AddAccountStep::connect, .platformId = "telegram", .tier = PlatformTier::openApi}},
      {{{"platform", "nowhere"}}, {}},
      {{{"platform", "mastodon"}}, {.step = AddAccountStep::tier, .platformId = "mastodon"}},
      {{{"platform", "mastodon"}, {"tier", "byokApi"}},
       {.step = AddAccountStep::tier, .platformId = "mastodon"}},
      {{{"platform", "mastodon"}, {"tier", "nonsense"}},
       {.step = AddAccountStep::tier, .platformId = "mastodon"}},
      {{{"step", "connect"}, {"platform", "mastodon"}, {"tier", "handoff"}},
       {.step = AddAccountStep::connect, .platformId = "mastodon", .tier = PlatformTier::handoff}},
      {{{"step", "done"}, {"account", "acc-1"}},
       {.step = AddAccountStep::done, .accountId = "acc-1"}},
      {{{"step", "done"}, {"account", "gone"}}, {}},
      {{{"step", "done"}}, {}},
  };
  for (const auto& c : cases) {
    const AddAccountPlace place = addAccountPlaceOf(c.query, registry, known);
    EXPECT_EQ(place, c.place) << addAccountLocation(c.place).toStdString();
  }
}

TEST(AddAccountPlace, LocationsAndBackRoundTrip) {
  const AdapterRegistry& registry = smallRegistry();
  const auto known = [](const QString&) { return true; };
  const std::vector<AddAccountPlace> places{
      {},
      {.step = AddAccountStep::tier, .platformId = "mastodon"},
      {.step = AddAccountStep::connect, .platformId = "mastodon", .tier = PlatformTier::handoff},
      {.step = AddAccountStep::done, .accountId = "a b&c"},
  };
  for (const auto& place : places) {
    const QString location = addAccountLocation(place);
    const QUrl url(location);
    QMap<QString, QString> query;
    for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) query.insert(k, v);
    EXPECT_EQ(addAccountPlaceOf(query, registry, known), place) << location.toStdString();
  }
  EXPECT_EQ(addAccountLocation({}).toStdString(), "/accounts/add");
  EXPECT_EQ(firstStepLocation(*registry.descriptor("telegram")).toStdString(),
            "/accounts/add?step=connect&platform=telegram&tier=openApi");
  EXPECT_EQ(firstStepLocation(*registry.descriptor("mastodon")).toStdString(),
            "/accounts/add?step=tier&platform=mastodon");
  struct Back {
    AddAccountPlace place;
    const char* location;
  };
  const Back backs[] = {
      {{}, "/accounts"},
      {{.step = AddAccountStep::tier, .platformId = "mastodon"}, "/accounts/add"},
      {{.step = AddAccountStep::done, .accountId = "x"}, "/accounts/add"},
      {{.step = AddAccountStep::connect, .platformId = "telegram", .tier = PlatformTier::openApi},
       "/accounts/add"},
      {{.step = AddAccountStep::connect, .platformId = "mastodon", .tier = PlatformTier::openApi},
       "/accounts/add?step=tier&platform=mastodon"},
  };
  for (const auto& b : backs)
    EXPECT_EQ(addAccountBackLocation(b.place, registry).toStdString(), b.location);
}

TEST(PlatformPickerRules, FiltersAndSearch) {
  const AdapterRegistry& registry = smallRegistry();
  const auto mastodon = *registry.descriptor("mastodon");
  const auto instagram = *registry.descriptor("instagram");
  const auto zulip = *registry.descriptor("zulip");
  const auto art = *registry.descriptor("artstation");
  EXPECT_TRUE(platformFilterMatches(PlatformFilter::notAdded, mastodon, 0));
  EXPECT_FALSE(platformFilterMatches(PlatformFilter::notAdded, mastodon, 1));
  EXPECT_TRUE(platformFilterMatches(PlatformFilter::added, mastodon, 2));
  EXPECT_TRUE(platformFilterMatches(PlatformFilter::personal, mastodon, 0));
  EXPECT_FALSE(platformFilterMatches(PlatformFilter::personal, instagram, 0));  // hand-off only
  EXPECT_TRUE(platformFilterMatches(PlatformFilter::noKeys, mastodon, 0));
  EXPECT_FALSE(platformFilterMatches(PlatformFilter::noKeys, zulip, 0));
  EXPECT_TRUE(platformFilterMatches(PlatformFilter::automatic, zulip, 0));
  EXPECT_FALSE(platformFilterMatches(PlatformFilter::automatic, instagram, 0));
  EXPECT_TRUE(platformFilterMatches(PlatformFilter::art, art, 0));
  EXPECT_FALSE(platformFilterMatches(PlatformFilter::art, mastodon, 0));
  EXPECT_EQ(initialPlatformFilter(false), PlatformFilter::all);
  EXPECT_EQ(initialPlatformFilter(true), PlatformFilter::notAdded);
  EXPECT_TRUE(platformMatchesSearch(mastodon, "mast"));
  EXPECT_TRUE(platformMatchesSearch(mastodon, ""));
  EXPECT_FALSE(platformMatchesSearch(mastodon, "gram"));
  // Searching by part of the id works even when the display name lacks it.
  PlatformDescriptor posts = network("youtube_posts", "YouTube community", {PlatformTier::handoff});
  EXPECT_TRUE(platformMatchesSearch(posts, "_posts"));
}

TEST(PlatformPickerRules, GroupsPlaceEveryNetworkOnce) {
  const AdapterRegistry& registry = smallRegistry();
  const auto groups = platformGroups(registry.descriptors());
  std::vector<std::pair<std::string, std::vector<std::string>>> seen;
  for (const auto& g : groups) {
    std::vector<std::string> ids;
    for (const auto& d : g.platforms) ids.push_back(d.id);
    seen.emplace_back(g.title.toStdString(), ids);
  }
  const decltype(seen) expected{{"Open networks", {"mastodon"}},
                                {"Photo & video", {"instagram"}},
                                {"Art and portfolios", {"artstation"}},
                                {"Messaging", {"telegram"}},
                                {"Other", {"zulip"}}};
  EXPECT_EQ(seen, expected);
}

TEST(TierPickerRules, WindowWordsAndFacts) {
  using std::chrono::seconds;
  struct Case {
    long long s;
    const char* words;
  };
  const Case cases[] = {{30 * 86400, "month"}, {28 * 86400, "month"}, {86400, "day"},
                        {7 * 86400, "7 days"}, {3600, "hour"},        {3 * 3600, "3 hours"},
                        {900, "15 min"},       {45, "45 seconds"}};
  for (const auto& c : cases)
    EXPECT_EQ(quotaWindowWords(seconds(c.s)).toStdString(), c.words) << c.s;
  PlatformDescriptor d = network("x", "X", {PlatformTier::byokApi, PlatformTier::handoff});
  d.quotas = {
      QuotaRule{.id = "x.a",
                .limit = 17,
                .window = seconds(86400),
                .note = "posts",
                .tier = PlatformTier::byokApi},
      QuotaRule{.id = "x.b",
                .limit = 5,
                .window = seconds(3600),
                .note = "media",
                .tier = PlatformTier::handoff},
      QuotaRule{.id = "x.c", .limit = 500, .window = seconds(30 * 86400), .note = "all"},
      QuotaRule{.id = "x.d", .limit = 1, .window = seconds(60), .note = "d"},
      QuotaRule{.id = "x.e", .limit = 2, .window = seconds(60), .note = "e"},
  };
  EXPECT_EQ(tierQuotaFacts(d, PlatformTier::byokApi),
            (QStringList{"17 per day: posts", "500 per month: all", "1 per 1 min: d"}));
  // Figures are grouped as the descriptions beside them write theirs ("about 1,600").
  d.quotas = {QuotaRule{.id = "x.f", .limit = 11666, .window = seconds(86400), .note = "posts"}};
  EXPECT_EQ(tierQuotaFacts(d, PlatformTier::byokApi), (QStringList{"11,666 per day: posts"}));
  EXPECT_EQ(
      offeredTiers(network(
          "m", "M", {PlatformTier::webSession, PlatformTier::handoff, PlatformTier::openApi})),
      (std::vector<PlatformTier>{PlatformTier::openApi, PlatformTier::handoff,
                                 PlatformTier::webSession}));
}

TEST(ConnectFormRules, LabelsTokensAndChecks) {
  EXPECT_EQ(connectFieldLabel({.label = "Server (optional)"}).toStdString(), "Server (optional)");
  EXPECT_EQ(connectFieldLabel({.label = "Server"}).toStdString(), "Server (optional)");
  EXPECT_EQ(connectFieldLabel({.label = "Server", .required = true}).toStdString(), "Server");
  EXPECT_EQ(connectFieldLabel({.label = "Optional note"}).toStdString(), "Optional note");
  EXPECT_TRUE(isTokenField({.key = "accessToken", .secret = true}));
  EXPECT_FALSE(isTokenField({.key = "accessToken", .secret = false}));
  // A pasted application password signs in without the browser, as a pasted token does.
  EXPECT_TRUE(isTokenField({.key = "password", .secret = true}));
  EXPECT_FALSE(isTokenField({.key = "password", .secret = false}));
  EXPECT_FALSE(isTokenField({.key = "clientSecret", .secret = true}));
  struct Case {
    ConnectField field;
    const char* value;
    std::optional<std::string> error;
  };
  const ConnectField url{.label = "Site", .kind = FieldKind::url};
  const ConnectField required{.label = "Name", .required = true};
  const Case cases[] = {
      {url, "blog.example/path", std::nullopt},
      {url, "https://blog.example", std::nullopt},
      {url, "", std::nullopt},
      {url, "://", "That does not look like a web address"},
      {url, "https://", "That does not look like a web address"},
      {required, "   ", "Name is required"},
      {required, " x ", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto error = connectFieldError(c.field, c.value);
    EXPECT_EQ(error ? std::optional(error->toStdString()) : std::nullopt, c.error) << c.value;
  }
  EXPECT_EQ(connectButtonLabel(true, PlatformTier::openApi, "Probe").toStdString(),
            "Sign in with Probe");
  EXPECT_EQ(connectButtonLabel(false, PlatformTier::handoff, "Probe").toStdString(), "Add Probe");
  EXPECT_EQ(connectButtonLabel(false, PlatformTier::byokApi, "Probe").toStdString(), "Connect");
}

HttpFailure httpFailure(int status, std::string body) {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = std::move(body);
  return HttpFailure(response);
}

TEST(ConnectFormRules, FailuresAreShownPlainAndCleaned) {
  const ConnectSpec spec{.fields = {ConnectField{.key = "instance"}}};
  const auto of = [&](auto error, std::map<std::string, std::string> typed = {}) {
    return connectFailureOf(std::make_exception_ptr(error), spec, typed);
  };
  // A field the form has takes the message; one it lacks goes above the form.
  EXPECT_EQ(of(ConnectException("Bad server", "instance")).field.toStdString(), "instance");
  EXPECT_TRUE(of(ConnectException("Bad", "elsewhere")).field.isEmpty());
  EXPECT_EQ(of(ConnectException("Bad", "elsewhere")).shown.toStdString(), "Bad");
  EXPECT_TRUE(of(AuthCancelled()).cancelled);
  EXPECT_EQ(of(OAuthException("m", "access_denied", "The user said no")).shown.toStdString(),
            "Sign-in failed: The user said no");
  EXPECT_EQ(of(OAuthException("m", "access_denied")).shown.toStdString(),
            "Sign-in failed: access_denied");
  EXPECT_EQ(of(OAuthException("plain message")).shown.toStdString(),
            "Sign-in failed: plain message");

  // A long answer shows its first 300 characters, as plain text.
  const ConnectFailure longBody = of(httpFailure(502, std::string(2000, 'x')));
  EXPECT_EQ(longBody.shown.toStdString(), "The server answered HTTP 502. " + std::string(300, 'x'));
  EXPECT_EQ(longBody.details.size(), 2000 + QString("HTTP 502\n").size());

  // Addresses in what the server said are cut to their host; the raw text stays for copying.
  const ConnectFailure html = of(httpFailure(
      500, "<h1>Oops</h1> see https://mastodon.test/oauth/authorize?client_secret=abc123 now"));
  EXPECT_FALSE(html.shown.contains("client_secret"));
  EXPECT_FALSE(html.shown.contains("/oauth"));
  EXPECT_TRUE(html.shown.contains("<h1>Oops</h1>"));  // shown as text, never as markup
  EXPECT_TRUE(html.details.contains("client_secret=abc123"));
  EXPECT_FALSE(of(std::runtime_error("failed at http://127.0.0.1:8080/api/v1/apps?token=zz"))
                   .shown.contains("token=zz"));

  // Machine addresses and ports are left out of what is shown, as in every other error; the
  // copied details keep them.
  const ConnectFailure unreachable =
      of(std::runtime_error("Could not connect to 192.168.1.20:8443 (mastodon.test:8443)"));
  EXPECT_EQ(unreachable.shown.toStdString(),
            "Could not connect to (address removed) (mastodon.test)");
  EXPECT_TRUE(unreachable.details.contains("192.168.1.20:8443"));
  const ConnectFailure gateway = of(httpFailure(502, "upstream relay.test:9000 is down"));
  EXPECT_EQ(gateway.shown.toStdString(),
            "The server answered HTTP 502. upstream relay.test is down");
  EXPECT_TRUE(gateway.details.contains("relay.test:9000"));

  // Raw details that repeat a typed secret are not offered for copying.
  const ConnectFailure echoed = of(httpFailure(401, "bad token s3cr3t-t0ken-value"),
                                   {{"access_token", "s3cr3t-t0ken-value"}});
  EXPECT_FALSE(echoed.details.contains("s3cr3t"));
  EXPECT_FALSE(echoed.shown.contains("s3cr3t"));
  EXPECT_TRUE(echoed.shown.startsWith("The server answered HTTP 401."));
}

}  // namespace
}  // namespace tolvara
