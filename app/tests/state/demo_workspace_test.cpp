#include <gtest/gtest.h>

#include "adapters/adapter_context.h"
#include "adapters/builtin/builtin_adapters.h"
#include "model/post_variant.h"
#include "state/demo_workspace.h"

namespace tolvara {
namespace {

class DemoAdapterTest : public ::testing::Test {
 protected:
  std::shared_ptr<AdapterRegistry> registry = demoRegistry(*builtinRegistry());
  std::shared_ptr<PlatformAdapter> mastodon = registry->require("mastodon");
  AdapterContext context{nullptr, TolvaraHttp({.logger = Logger("http")}),
                         nullptr, [](const std::string&) {},
                         {},      AdapterContextOptions{.log = Logger("adapter")}};
};

TEST_F(DemoAdapterTest, RegistryWrapsEveryBuiltInAdapter) {
  EXPECT_EQ(registry->all().size(), builtinRegistry()->all().size());
  for (const auto& adapter : registry->all()) {
    EXPECT_NE(dynamic_cast<DemoAdapter*>(adapter.get()), nullptr) << adapter->id();
  }
}

TEST_F(DemoAdapterTest, ConnectNamesTheAccountFromTheFormOrTheCounter) {
  const PlatformTier tier = mastodon->descriptor().defaultTier;
  const ConnectResult onlyLink =
      mastodon->connect(tier, {{"instance", "https://x.example"}}, context);
  EXPECT_TRUE(onlyLink.account.displayName.starts_with("Demo user "));
  const std::string n = onlyLink.account.displayName.substr(std::string("Demo user ").size());
  EXPECT_EQ(onlyLink.account.handle, "@demo" + n);
  EXPECT_TRUE(onlyLink.secrets.empty());
  EXPECT_TRUE(onlyLink.account.id.starts_with("demo-mastodon-"));
  EXPECT_EQ(onlyLink.account.config, Json({{"demo", true}}));

  const ConnectResult named =
      mastodon->connect(tier, {{"name", std::string(40, 'n')}, {"instance", "https://x"}}, context);
  EXPECT_EQ(named.account.displayName, std::string(28, 'n'));
}

TEST_F(DemoAdapterTest, ChecksNeverAskToReconnect) {
  ConnectedAccount account;
  account.id = "demo-mastodon";
  account.platformId = "mastodon";
  account.config = Json::object({{"demo", true}});
  PostVariant variant;
  variant.text = "hello";
  for (const auto& issue : mastodon->validate(variant, account)) {
    EXPECT_NE(issue.field, std::optional<std::string>("account")) << issue.toString();
    EXPECT_EQ(issue.code.find("config"), std::string::npos) << issue.toString();
  }
}

}  // namespace
}  // namespace tolvara
