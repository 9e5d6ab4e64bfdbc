// The first text message on a WebSocket, against a local server: what it returns, what it skips,
// and how it ends when the peer never gets ready, never speaks or goes away.
#include <gtest/gtest.h>

#include <thread>

#include "http/web_socket.h"
#include "support/local_server.h"
#include "support/local_web_socket_server.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

using testing::LocalWebSocketServer;
using testing::WebSocketScript;
constexpr auto kShort = std::chrono::milliseconds(400);

TEST(WebSocketFirstMessage, SkipsBinaryFramesAndClosesAfterTheFirstText) {
  LocalWebSocketServer server;
  server.setScript(WebSocketScript{.frames = {{.text = "\x01\x02", .binary = true},
                                              {.text = R"({"type": "success"})"},
                                              {.text = "second"}}});
  EXPECT_EQ(webSocketFirstMessage(server.url("/status?m=1"), std::chrono::seconds(5)),
            R"({"type": "success"})");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/status?m=1"}));
}

TEST(WebSocketFirstMessage, EveryWayOfNotGettingAMessageIsThrown) {
  LocalWebSocketServer server;
  for (const auto& [name, script] : std::vector<std::pair<std::string, WebSocketScript>>{
           {"closed first", WebSocketScript{.closeAfter = true}},
           {"silent", WebSocketScript{}},
           {"never ready", WebSocketScript{.handshake = false}},
       }) {
    SCOPED_TRACE(name);
    server.setScript(script);
    EXPECT_ANY_THROW((void)webSocketFirstMessage(server.url("/s"), kShort));
  }
  EXPECT_ANY_THROW((void)webSocketFirstMessage(
      "ws://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/", kShort));
  EXPECT_ANY_THROW((void)webSocketFirstMessage("https://127.0.0.1/", kShort));
}

TEST(WebSocketFirstMessage, ACancelEndsTheWaitWithNothing) {
  LocalWebSocketServer server;
  server.setScript(WebSocketScript{});
  CancellationSignal cancel;
  std::thread canceller([&] {
    while (server.targets().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel.cancel();
  });
  EXPECT_EQ(webSocketFirstMessage(server.url("/s"), std::chrono::seconds(60), &cancel),
            std::nullopt);
  canceller.join();
  CancellationSignal already;
  already.cancel();
  EXPECT_EQ(webSocketFirstMessage(server.url("/s"), std::chrono::seconds(60), &already),
            std::nullopt);
}

}  // namespace
}  // namespace tolvara
