// Which hosts may receive tokens, keys and passwords over plain http: this machine only.
#include "adapters/local_dev_host.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

TEST(LocalDevHost, OnlyThisMachineIsLocal) {
  struct Case {
    const char* host;
    bool local;
  };
  for (const Case& c : std::vector<Case>{
           {"localhost", true},
           {"LocalHost", true},
           {"app.localhost", true},
           {"127.0.0.1", true},
           {"127.0.0.2", true},
           {"127.255.10.1", true},
           {"::1", true},
           {"[::1]", true},
           // The local network: any machine on it can answer for these names.
           {"nas.local", false},
           {"blog.test", false},
           {"192.168.1.10", false},
           {"10.0.0.1", false},
           // Look-alikes of loopback names and addresses.
           {".localhost", false},
           {"localhost.example.com", false},
           {"evil-localhost", false},
           {"127.0.0.1.evil.com", false},
           {"127.0.0", false},
           {"128.0.0.1", false},
           {"::2", false},
           {"[::1", false},
           {"", false},
       }) {
    EXPECT_EQ(isLocalDevHost(c.host), c.local) << c.host;
  }
}

TEST(LocalDevHost, SecretsGoOverHttpsOrToThisMachine) {
  struct Case {
    const char* address;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{
           {"https://blog.example.com/", true},
           {"https://nas.local/", true},
           {"http://127.0.0.1:8080/micropub", true},
           {"http://[::1]:8080/", true},
           {"http://dev.localhost/", true},
           {"http://nas.local/", false},
           {"http://blog.test:3000/", false},
           {"http://blog.example.com/", false},
           {"ftp://127.0.0.1/", false},
       }) {
    const auto url = Url::parse(c.address);
    ASSERT_TRUE(url) << c.address;
    EXPECT_EQ(isSecureOrLocalDevAddress(*url), c.allowed) << c.address;
  }
}

}  // namespace
}  // namespace tolvara
