// What the Lemmy sign-in forms accept as the instance: the shared address reader with Lemmy's own
// empty-field message, applied before anything is sent or stored.
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/lemmy/lemmy_adapter.h"
#include "adapters/lemmy/lemmy_api.h"
#include "lemmy_fixture.h"

namespace tolvara {
namespace {

class LemmyInstanceField : public LemmyFixture {};

TEST_F(LemmyInstanceField, ASingleWordIsRefusedOnTheInstanceFieldAndNothingIsStored) {
  struct Case {
    std::string instance;
    std::string message;
  };
  LemmyAdapter adapter;
  for (const Case& c : std::vector<Case>{
           {"lemmy", "\"lemmy\" is not a valid instance address"},
           {"@alice@lemmy", "\"@alice@lemmy\" is not a valid instance address"},
           {"http://lemmy.world", "Use an https:// address for your instance"},
           {"", "Enter your instance, e.g. lemmy.world"},
       }) {
    SCOPED_TRACE(c.instance);
    auto context = makeContext();
    // The hand-off form needs no server, so only the address itself can stop it.
    try {
      const ConnectResult made =
          adapter.connect(PlatformTier::handoff, {{"instance", c.instance}}, *context);
      ADD_FAILURE() << "connected " << made.account.config.dump();
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.message(), c.message);
      EXPECT_EQ(refused.field(), "instance");
    }
  }
  // Lemmy's own spellings of a real instance still connect.
  auto context = makeContext();
  const ConnectResult handoff =
      adapter.connect(PlatformTier::handoff, {{"instance", "@alice@Lemmy.World"}}, *context);
  EXPECT_EQ(handoff.account.config["instance"], "https://lemmy.world");
  EXPECT_EQ(handoff.account.id, "lemmy-handoff:lemmy.world");
  EXPECT_TRUE(lemmy.logins.empty());
}

}  // namespace
}  // namespace tolvara
