// The pairing behind the settings page's code panel, against a real bridge on a free loopback
// port with the extension played by the test: what ends a code, and what is said when.
#include "ui/settings/browser_pairing.h"
#include "support/local_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>

#include "platform/bridge_server.h"
#include "storage/in_memory_secret_store.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::freePort;
using testing_support::waitUntil;

class BrowserPairingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IoBrowserBridgeOptions options;
    options.ports = {port};
    options.pairingGuessInterval = 0ms;  // the test's codes are looked at as they come
    options.launcher = BrowserLauncher{};
    options.log = Logger("bridge");
    bridge = std::make_shared<IoBrowserBridge>(std::make_shared<InMemorySecretStore>(),
                                               std::filesystem::path(), options);
    bridge->start();
    // The stored pairings are read off the UI thread; pairing waits for them.
    ASSERT_TRUE(waitUntil([&] { return bridge->browsers().loaded(); }));
  }
  void TearDown() override { bridge->dispose(); }

  std::unique_ptr<BrowserPairing> make() {
    auto pairing = std::make_unique<BrowserPairing>(bridge, systemClock);
    QObject::connect(pairing.get(), &BrowserPairing::ended,
                     [this](const QString& message, TlIcon) { said.push_back(message); });
    return pairing;
  }

  // The extension sends a code; answers the status.
  int sendCode(const std::string& code) {
    auto answer = std::async(std::launch::async, [p = port, code] {
      httplib::Client client("127.0.0.1", p);
      auto result =
          client.Post("/v1/pair", {{"Origin", "moz-extension://x"}},
                      Json{{"code", code}, {"browser", "Firefox"}}.dump(), "application/json");
      return result ? result->status : 0;
    });
    EXPECT_TRUE(waitUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    return answer.get();
  }

  int port = freePort();
  std::shared_ptr<IoBrowserBridge> bridge;
  std::vector<QString> said;
};

TEST_F(BrowserPairingTest, CancellingMakesTheCodeWorthless) {
  auto pairing = make();
  pairing->start();
  ASSERT_TRUE(pairing->showing());
  const std::string code = pairing->code().toStdString();
  EXPECT_EQ(code, bridge->pairing()->code);
  pairing->cancel();
  EXPECT_FALSE(pairing->showing());
  EXPECT_FALSE(bridge->pairing());
  EXPECT_EQ(sendCode(code), 403);
  EXPECT_TRUE(bridge->paired().empty());
  EXPECT_TRUE(said.empty());
}

// Turning the extension off stops the bridge, which takes the code along: no wrong tries to
// speak of.
TEST_F(BrowserPairingTest, AStoppedBridgeTakesTheCodeWithoutAWord) {
  auto pairing = make();
  pairing->start();
  ASSERT_TRUE(pairing->showing());
  bridge->stop();
  EXPECT_TRUE(waitUntil([&] { return !pairing->showing(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(said.empty());
}

TEST_F(BrowserPairingTest, PairingNamesTheBrowserOnce) {
  auto pairing = make();
  pairing->start();
  EXPECT_EQ(sendCode(pairing->code().toStdString()), 200);
  ASSERT_TRUE(waitUntil([&] { return !said.empty(); }));
  // The bridge's own change comes round after the store answered: still one toast.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(said, std::vector<QString>{"Paired with Firefox"});
  EXPECT_FALSE(pairing->showing());
}

}  // namespace
}  // namespace tolvara
