// The quota meter's window labels, its use text and the bar that grows to the share used.
#include <gtest/gtest.h>

#include <QTest>

#include "support/wait_until.h"
#include "widgets/quota_meter.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

TEST(QuotaMeter, WindowLabels) {
  const std::vector<std::pair<std::chrono::seconds, QString>> cases = {
      {24h * 30, "This month"}, {24h * 28, "This month"}, {24h * 27, "Last 27 days"},
      {24h * 7, "Last 7 days"}, {24h * 2, "Last 2 days"}, {24h, "Last 24 hours"},
      {36h, "Last 36 h"},       {6h, "Last 6 h"},         {5min, "Last 5 min"},
      {90min, "Last 1 h"},      {15min, "Last 15 min"},   {30s, "Last 30 s"},
      {0s, "Last 0 s"},
  };
  for (const auto& [window, label] : cases)
    EXPECT_EQ(quotaWindowLabel(window), label) << window.count();
}

TEST(QuotaMeter, UseAndBar) {
  QuotaStatus status;
  status.rule.id = "bluesky.posts_per_hour";
  status.rule.window = 1h;
  status.used = 12;
  status.limit = 300;
  QuotaMeter meter(status);
  EXPECT_EQ(meter.objectName(), "quota-meter-bluesky.posts_per_hour");
  EXPECT_EQ(quotaUseLabel(status), "12 / 300");
  EXPECT_EQ(meter.accessibleName(), "Last 1 h, 12 / 300");
  // Large limits are grouped as the networks' texts write them ("about 1,600 posts an hour").
  QuotaStatus daily = status;
  daily.used = 1200;
  daily.limit = 11666;
  EXPECT_EQ(quotaUseLabel(daily), "1,200 / 11,666");
  EXPECT_DOUBLE_EQ(meter.targetFraction(), 0.04);
  // The bar grows over 420 ms, then rests on the share used.
  EXPECT_LT(meter.shownFraction(), 0.04);
  EXPECT_TRUE(testing_support::waitUntil([&] { return meter.shownFraction() == 0.04; }, 2000));

  status.used = 450;  // over the limit: the bar is full, not beyond
  meter.setStatus(status);
  EXPECT_DOUBLE_EQ(meter.targetFraction(), 1.0);
  status.limit = 0;
  status.used = 0;
  meter.setStatus(status);
  EXPECT_DOUBLE_EQ(meter.targetFraction(), 1.0);
}

}  // namespace
}  // namespace tolvara
