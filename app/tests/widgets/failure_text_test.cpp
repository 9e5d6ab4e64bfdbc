#include <gtest/gtest.h>

#include <stdexcept>

#include "widgets/failure_text.h"

namespace tolvara {
namespace {

TEST(FailureText, ShowsNoNumericAddressesPortsOrPaths) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"Connection refused: https://mastodon.example:8443/api/v1/statuses?access_token=abc",
       "Connection refused: https://mastodon.example"},
      {"Could not connect to 127.0.0.1:8080", "Could not connect to (address removed)"},
      {"timeout talking to 10.0.0.7", "timeout talking to (address removed)"},
      {"no route to [fe80::1%eth0]:443", "no route to (address removed)"},
      {"[bad] answer", "[bad] answer"},
      {"no route to [2001:db8::1]:443", "no route to (address removed)"},
      {"proxy localhost:3128 refused", "proxy localhost refused"},
      {"api.example.com:443 closed the connection", "api.example.com closed the connection"},
      // Times of day and plain numbers are not addresses.
      {"Try again at 14:05", "Try again at 14:05"},
      {"HTTP 502: Bad gateway", "HTTP 502: Bad gateway"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanFailureText(c.text), c.shown) << c.text;
}

TEST(FailureText, AFailureReasonIsCleanedTheSameWay) {
  const auto error = std::make_exception_ptr(std::runtime_error("refused by 192.168.1.20:9000"));
  EXPECT_EQ(failureReason(error), "refused by (address removed)");
  EXPECT_EQ(failureReason(nullptr), "unknown error");
}

}  // namespace
}  // namespace tolvara
