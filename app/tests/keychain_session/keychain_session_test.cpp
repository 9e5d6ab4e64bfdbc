// The keychain store against a real Secret Service (gnome-keyring in a private D-Bus session)
// and against a private session where no Secret Service answers. Run by CTest through
// dbus-run-session; see app/CMakeLists.txt.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <future>
#include <optional>
#include <thread>

#include "platform/secure_secret_store.h"

namespace tolvara {
namespace {

// Keychain calls block their caller, so the tests make them from a worker as the application
// does, while the UI thread's event loop keeps running.
template <typename F>
auto offUiThread(F work) {
  auto future = std::async(std::launch::async, std::move(work));
  while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    QCoreApplication::processEvents();
  }
  return future.get();
}

TEST(KeychainSessionAvailable, SecretsRoundTripThroughGnomeKeyring) {
  std::vector<std::optional<std::string>> reports;
  SecureSecretStore writer(std::make_shared<QtKeychainBackend>(),
                           [&](const std::optional<std::string>& r) { reports.push_back(r); });
  const SecretMap secrets{{"access_token", "tok-\xC3\xA9-1"}, {"expires_at", "2030-01-01"}};
  offUiThread([&] { writer.write("acct-1", secrets); });

  // A second store has no cache: what it reads came from the keychain.
  SecureSecretStore reader(std::make_shared<QtKeychainBackend>());
  EXPECT_EQ(offUiThread([&] { return reader.read("acct-1"); }), secrets);
  EXPECT_EQ(offUiThread([&] { return reader.read("never-written"); }), std::nullopt);

  // The entry is one item under "tolvara.acct." + id holding compact JSON.
  QtKeychainBackend raw;
  EXPECT_EQ(offUiThread([&] { return raw.read("tolvara.acct.acct-1"); }),
            std::optional<std::string>(
                "{\"access_token\":\"tok-\xC3\xA9-1\",\"expires_at\":\"2030-01-01\"}"));

  offUiThread([&] { writer.delete_("acct-1"); });
  SecureSecretStore afterDelete(std::make_shared<QtKeychainBackend>());
  EXPECT_EQ(offUiThread([&] { return afterDelete.read("acct-1"); }), std::nullopt);
  // Deleting what is not there is no error.
  EXPECT_NO_THROW(offUiThread([&] { writer.delete_("acct-1"); }));

  EXPECT_EQ(offUiThread([&] { return writer.probe(); }), std::nullopt);
  for (const auto& report : reports) EXPECT_EQ(report, std::nullopt);
}

TEST(KeychainSessionUnavailable, EveryCallFailsAndNothingIsStoredElsewhere) {
  std::optional<std::string> lastReport;
  int reportCount = 0;
  SecureSecretStore store(std::make_shared<QtKeychainBackend>(std::chrono::seconds(10)),
                          [&](const std::optional<std::string>& r) {
                            lastReport = r;
                            ++reportCount;
                          });
  QElapsedTimer timer;
  timer.start();
  const auto reason = offUiThread([&] { return store.probe(); });
  ASSERT_TRUE(reason.has_value());
  EXPECT_FALSE(reason->empty());
  EXPECT_LT(timer.elapsed(), 10000) << "an absent service must be reported, not waited for";
  EXPECT_EQ(lastReport, reason);

  EXPECT_THROW(
      offUiThread([&] { store.write("acct-1", {{"access_token", "unavailable-secret-42"}}); }),
      KeychainError);
  // A failed write leaves nothing behind, not even in the store's own cache.
  EXPECT_THROW(offUiThread([&] { return store.read("acct-1"); }), KeychainError);
  EXPECT_THROW(offUiThread([&] { store.delete_("acct-1"); }), KeychainError);
  EXPECT_GE(reportCount, 4);
  ASSERT_TRUE(lastReport.has_value());
  EXPECT_EQ(lastReport->find("unavailable-secret-42"), std::string::npos);

  // No plain-file fall-back: nothing under the (private) home holds the secret.
  QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    EXPECT_FALSE(file.readAll().contains("unavailable-secret-42")) << file.fileName().toStdString();
  }
}

}  // namespace
}  // namespace tolvara
