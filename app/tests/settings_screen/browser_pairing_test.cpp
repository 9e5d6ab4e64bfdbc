// Pairing a browser as the user does it: the dialog shows the code, the extension (played by the
// test over loopback) sends it, and the dialog closes; cancelling makes the code worthless.
#include "ui/settings/pair_browser_dialog.h"
#include "support/local_server.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "platform/bridge_server.h"
#include "storage/in_memory_secret_store.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::freePort;
using testing_support::waitUntil;

class PairBrowserDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IoBrowserBridgeOptions options;
    options.ports = {port};
    options.launcher = BrowserLauncher{};
    options.log = Logger("bridge");
    bridge = std::make_shared<IoBrowserBridge>(std::make_shared<InMemorySecretStore>(),
                                               std::filesystem::path(), options);
    bridge->start();
    // The stored pairings are read off the UI thread; pairing waits for them.
    ASSERT_TRUE(testing_support::waitUntil([&] { return bridge->browsers().loaded(); }));
  }
  void TearDown() override { bridge->dispose(); }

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
};

TEST_F(PairBrowserDialogTest, ShowsTheCodeAndClosesOnceTheBrowserPaired) {
  PairBrowserDialog dialog(bridge);
  dialog.open();
  ASSERT_TRUE(bridge->pairing());
  const QString code = dialog.code();
  EXPECT_EQ(code.toStdString(), bridge->pairing()->code);
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("pair-browser-code"))->text(),
            code.left(3) + " " + code.mid(3));
  EXPECT_EQ(sendCode(code.toStdString()), 200);
  EXPECT_TRUE(waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_EQ(bridge->paired().size(), 1u);
  EXPECT_EQ(bridge->paired()[0].label, "Firefox");
}

TEST_F(PairBrowserDialogTest, CancellingMakesTheCodeWorthless) {
  std::string code;
  {
    PairBrowserDialog dialog(bridge);
    dialog.open();
    code = dialog.code().toStdString();
    dialog.findChild<QPushButton*>(QStringLiteral("pair-browser-cancel"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(bridge->pairing());
  }
  EXPECT_EQ(sendCode(code), 403);
  EXPECT_TRUE(bridge->paired().empty());
}

TEST_F(PairBrowserDialogTest, SaysWhenTheCodeStoppedWorking) {
  PairBrowserDialog dialog(bridge);
  dialog.open();
  const std::string wrong = dialog.code() == "123456" ? "654321" : "123456";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sendCode(wrong), 403);
  const auto* message = dialog.findChild<QLabel*>(QStringLiteral("pair-browser-message"));
  EXPECT_TRUE(waitUntil([&] { return message->text().startsWith("Too many wrong tries"); }));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(PairBrowserDialogTest, TellsTheUserWhenTheBridgeIsOff) {
  bridge->stop();
  bridge->dispose();
  PairBrowserDialog dialog(bridge);
  EXPECT_TRUE(dialog.code().isEmpty());
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("pair-browser-message"))
                  ->text()
                  .startsWith("The extension bridge is not running."));
}

}  // namespace
}  // namespace tolvara
