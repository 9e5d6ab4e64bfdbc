// "Check now" in Updates, against a release record served on 127.0.0.1: what the toast says, the
// Download button, and the "Last checked" line kept when a check fails.
#include <QLabel>
#include <QPushButton>
#include <atomic>

#include "settings_fixture.h"
#include "state/update_checks.h"
#include "support/local_server.h"
#include "widgets/toast.h"

namespace tolvara::settings_tests {
namespace {

class CheckNow : public ::testing::Test {
 protected:
  CheckNow() {
    server.server().Get(
        "/latest.json", [this](const httplib::Request&, httplib::Response& response) {
          ++requests;
          if (status != 200) {
            response.status = status;
            return;
          }
          response.set_content(R"({"version":")" + version + R"(","notes":"Faster publishing."})",
                               "application/json");
        });
    server.start();
  }

  std::unique_ptr<SettingsFixture> fixture() {
    const std::string source = server.url("/latest.json");
    return std::make_unique<SettingsFixture>(
        1180, 900, [source](AppServicesOptions& options) { options.updateSource = source; });
  }

  // Presses "Check now" and waits for the check's toast.
  QString checkNow(SettingsFixture& f) {
    const int before = requests;
    f.click("update-check-now");
    EXPECT_TRUE(f.waitShown([&] {
      return requests > before && !f.services->updateCheck()->state().checking &&
             !f.toast().isEmpty();
    }));
    f.saved();
    f.settle();
    return f.toast();
  }

  testing::LocalHttpServer server;
  std::atomic<int> requests{0};
  std::atomic<int> status{200};
  std::string version = "1.4.4";
};

TEST_F(CheckNow, SameVersionSaysUpToDateAndRecordsTheCheck) {
  auto f = fixture();
  f->open();
  EXPECT_EQ(f->find<SettingRow>("update-version")->helpLabel()->text(), QString("Never checked."));
  EXPECT_EQ(checkNow(*f), QString("TOLVARA is up to date"));
  EXPECT_EQ(f->find<QWidget>("update-download"), nullptr);
  EXPECT_EQ(f->find<SettingRow>("update-version")->titleLabel()->text(), QString("Version 1.4.4"));
  EXPECT_TRUE(
      f->find<SettingRow>("update-version")->helpLabel()->text().startsWith("Last checked "));
  EXPECT_TRUE(f->restart().updateCheckedAt.has_value());
}

TEST_F(CheckNow, ANewerReleaseIsToldAndOffersTheDownloadPage) {
  version = "1.5.0";
  auto f = fixture();
  QStringList opened;
  SettingsScreenHooks hooks;
  hooks.openWebPage = [&](const QString& address) {
    opened << address;
    return true;
  };
  f->open(hooks);
  EXPECT_EQ(checkNow(*f), QString("TOLVARA 1.5.0 is available"));
  EXPECT_EQ(f->find<SettingRow>("update-version")->titleLabel()->text(),
            QString("TOLVARA 1.5.0 is available"));
  f->click("update-download");
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].startsWith("https://"));
  EXPECT_EQ(LatestRelease::fromJson(f->restart().updateLatestRelease).version, "1.5.0");
}

TEST_F(CheckNow, AFailedCheckSaysWhyAndKeepsTheLastCheckedTime) {
  auto f = fixture();
  f->open();
  ASSERT_EQ(checkNow(*f), QString("TOLVARA is up to date"));
  const auto checkedAt = f->services->settings().updateCheckedAt;
  ASSERT_TRUE(checkedAt.has_value());
  const QString lastChecked = f->find<SettingRow>("update-version")->helpLabel()->text();

  status = 503;
  // The earlier toast goes first, so the next one is the failure's.
  f->toasts->hideCurrent();
  f->settle();
  EXPECT_EQ(checkNow(*f), QString("Could not check for updates: latest.json answered 503"));
  EXPECT_EQ(f->find<SettingRow>("update-version")->helpLabel()->text(), lastChecked);
  EXPECT_TRUE(f->find<QPushButton>("update-check-now")->isEnabled());
  EXPECT_EQ(f->restart().updateCheckedAt, checkedAt);
}

}  // namespace
}  // namespace tolvara::settings_tests
