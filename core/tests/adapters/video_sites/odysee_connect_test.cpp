#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/video_sites/lbry_daemon.h"
#include "adapters/video_sites/video_sites_fixture.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

class OdyseeConnectTest : public VideoSitesFixture {
 protected:
  OdyseeConnectTest() {
    daemon.configure([](testing::FakeLbryConfig& c) {
      c.channels = {{"@Kites", "c1a2b3"}, {"@Beach", "d4e5f6"}};
    });
  }

  ConnectResult connect(FormValues values, PlatformTier tier = PlatformTier::openApi) {
    if (!values.contains("daemon")) values["daemon"] = daemon.base();
    auto context = makeContext();
    return odysee().connect(tier, values, *context);
  }

  ConnectException connectFails(FormValues values) {
    try {
      (void)connect(std::move(values));
    } catch (const ConnectException& e) {
      return e;
    }
    ADD_FAILURE() << "connect succeeded";
    return ConnectException("");
  }
};

TEST_F(OdyseeConnectTest, OnlyADaemonOnThisComputerIsAccepted) {
  struct Case {
    std::string typed;
    std::optional<std::string> address;
  } const cases[] = {
      {"", "http://localhost:5279"},
      {"http://localhost:5279", "http://localhost:5279"},
      {" http://127.0.0.1:5280/ ", "http://127.0.0.1:5280"},
      {"http://[::1]:5279", "http://[::1]:5279"},
      {"HTTP://LOCALHOST:5279", "http://localhost:5279"},
      {"http://192.168.1.20:5279", std::nullopt},
      {"http://wallet.example.org:5279", std::nullopt},
      {"http://localhost.example.org:5279", std::nullopt},
      {"https://localhost:5279", std::nullopt},
      {"ftp://localhost:5279", std::nullopt},
      {"http://localhost", std::nullopt},
      {"http://me@localhost:5279", std::nullopt},
      {"http://localhost:5279/api?x=1", std::nullopt},
      {"localhost:5279", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lbryDaemonUri(c.typed), c.address) << c.typed;

  // A daemon elsewhere is refused before anything is sent to it.
  testing::FakeLbryDaemon elsewhere;
  const std::string remote =
      "http://0.0.0.0:" + elsewhere.base().substr(elsewhere.base().rfind(':') + 1);
  const ConnectException refused = connectFails({{"daemon", remote}});
  EXPECT_EQ(refused.message(),
            "The LBRY app's address must be on this computer: http with localhost, 127.0.0.1 or "
            "[::1] and its port, such as http://localhost:5279");
  EXPECT_EQ(refused.field(), "daemon");
  EXPECT_TRUE(elsewhere.calls().empty());
  const ConnectException garbled = connectFails({{"daemon", "::::"}});
  EXPECT_EQ(garbled.message(), "Enter the address as http://localhost:5279");
  EXPECT_EQ(garbled.field(), "daemon");
  EXPECT_TRUE(daemon.calls().empty());
}

TEST_F(OdyseeConnectTest, TheChannelIsFoundInTheWallet) {
  const ConnectResult result =
      connect({{"channel", "https://odysee.com/@kites:c/video-1:2"}, {"bid", " 0.5 "}});
  const ConnectedAccount& account = result.account;
  EXPECT_EQ(account.id, "odysee:c1a2b3");
  EXPECT_EQ(account.displayName, "@Kites");
  EXPECT_EQ(account.handle, "@Kites");
  EXPECT_EQ(account.profileUrl, "https://odysee.com/@Kites:c");
  EXPECT_EQ(account.config, (Json{{"daemon", daemon.base()},
                                  {"bid", "0.5"},
                                  {"channelId", "c1a2b3"},
                                  {"channelName", "@Kites"}}));
  EXPECT_TRUE(result.secrets.empty());
  const auto calls = daemon.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "status");
  EXPECT_EQ(calls[1].method, "channel_list");
  EXPECT_EQ(calls[1].params, (Json{{"page_size", 50}}));
  EXPECT_EQ(calls[1].contentType.rfind("application/json", 0), 0u);

  const ConnectResult anonymous = connect({});
  EXPECT_EQ(anonymous.account.id, "odysee:anonymous");
  EXPECT_EQ(anonymous.account.displayName, "Odysee (no channel)");
  EXPECT_EQ(anonymous.account.handle, std::nullopt);
  EXPECT_EQ(anonymous.account.profileUrl, "https://odysee.com/");
  EXPECT_EQ(anonymous.account.config.at("bid"), "0.001");
  EXPECT_EQ(daemon.callsOf("channel_list").size(), 1u);

  const ConnectResult handoff = connect({{"label", "  "}}, PlatformTier::handoff);
  EXPECT_EQ(handoff.account.id.rfind("odysee:handoff:", 0), 0u);
  EXPECT_EQ(handoff.account.displayName, "Odysee (hand-off)");
  EXPECT_EQ(handoff.account.config, Json::object());
}

TEST_F(OdyseeConnectTest, RefusalsNameTheirField) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::refusedPort());
  struct Case {
    FormValues values;
    std::string message;
    std::optional<std::string> field;
  } const cases[] = {
      {{{"bid", "0"}}, "Enter a deposit above 0, such as 0.001", "bid"},
      {{{"bid", "abc"}}, "Enter a deposit above 0, such as 0.001", "bid"},
      {{{"bid", "-1"}}, "Enter a deposit above 0, such as 0.001", "bid"},
      {{{"channel", "kiteclub"}},
       "The LBRY app's wallet has no channel called @kiteclub. Its channels: @Kites, @Beach",
       "channel"},
      {{{"daemon", closed}},
       "TOLVARA cannot reach the LBRY app at " + closed +
           ". Open the LBRY desktop app, sign in with your Odysee account and try again.",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const ConnectException e = connectFails(c.values);
    EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(e.field(), c.field);
  }
  daemon.configure([](auto& c) { c.channels.clear(); });
  const ConnectException empty = connectFails({{"channel", "@kites"}});
  EXPECT_EQ(empty.message(),
            "The LBRY app's wallet has no channels. Sign in to the LBRY app with your Odysee "
            "account first.");
  auto context = makeContext();
  EXPECT_THROW((void)odysee().connect(PlatformTier::byokApi, {}, *context), ConnectException);
}

TEST_F(OdyseeConnectTest, DaemonErrorsPassOnAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeLbryConfig&)> change;
    std::string message;
  } const cases[] = {
      {"status 500", [](auto& c) { c.httpStatus = 500; }, "HTTP 500"},
      {"error object",
       [](auto& c) {
         c.error = Json{{"code", -32500}, {"message", "x"}};
       },
       "x"},
      {"error without message",
       [](auto& c) {
         c.error = Json{{"code", 7}};
       },
       R"({"code":7})"},
      {"error text", [](auto& c) { c.error = "wallet locked"; }, "wallet locked"},
      {"error inside the result", [](auto& c) { c.resultError = "Wallet is locked"; },
       "Wallet is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.configure([](auto& config) { config = testing::FakeLbryConfig{}; });
    daemon.configure(c.change);
    auto context = makeContext();
    try {
      (void)lbryCall(*context, daemon.base(), "status", Json::object());
      ADD_FAILURE() << "the call passed";
    } catch (const LbryDaemonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_THROW((void)connect({}), LbryDaemonError);
  }
}

}  // namespace
}  // namespace tolvara
