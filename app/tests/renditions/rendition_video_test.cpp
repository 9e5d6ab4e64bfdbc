#include "state/renditions/rendition_video.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>

#include "state/background.h"
#include "state/renditions/time_limit.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

// The steps run on a worker and wait for the engine, whose client answers on the UI thread.
TEST(RenditionVideo, AWorkerWaitsForTheEngineOnTheUiThread) {
  PlatformChannels channels;
  std::atomic<int> askedFromUiThread = 0;
  channels.installAsync(PlatformChannels::kVideo,
                        [&](const QString& method, const QVariant&, ChannelAnswer answer) {
                          if (QThread::currentThread() == qApp->thread()) ++askedFromUiThread;
                          if (method == "isSupported") return answer(ChannelReply::of(true));
                          if (method == "transcodeAudio") {
                            return answer(ChannelReply::failure("io", "disk full"));
                          }
                          answer(ChannelReply::notImplemented());
                        });
  VideoCompositor compositor(channels);
  std::shared_ptr<RenditionVideo> video = compositorRenditionVideo(compositor);

  auto supported = std::async(std::launch::async, [&] { return video->isSupported(); });
  auto failed = std::async(std::launch::async, [&] {
    try {
      video->transcodeAudio("/in.wav", "/out.m4a", "m4a");
      return std::string("no failure");
    } catch (const VideoCompositionException& error) {
      return error.message();
    }
  });
  ASSERT_TRUE(waitUntil([&] {
    return supported.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           failed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  EXPECT_TRUE(supported.get());
  EXPECT_EQ(failed.get(), "disk full");
  EXPECT_GE(askedFromUiThread.load(), 2);
}

TEST(RenditionVideo, AskingFromTheEnginesOwnThreadIsRefusedInsteadOfWaitingForever) {
  PlatformChannels channels;
  VideoCompositor compositor(channels);
  EXPECT_THROW((void)compositorRenditionVideo(compositor)->isSupported(), std::logic_error);
}

TEST(TimeLimit, AnswersTheResultOrNothingWhenTheWorkTakesTooLong) {
  EXPECT_EQ(runWithTimeLimit<int>([] { return 7; }, std::chrono::seconds(5)), 7);

  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  EXPECT_EQ(runWithTimeLimit<int>(
                [released] {
                  released.wait();
                  return 1;
                },
                std::chrono::milliseconds(20)),
            std::nullopt);
  release->set_value();

  EXPECT_THROW((void)runWithTimeLimit<int>([]() -> int { throw std::runtime_error("broken"); },
                                           std::chrono::seconds(5)),
               std::runtime_error);
}

// Work given up on still runs; the application's end waits for it, turning events meanwhile, so
// no thread is left running while the process tears its libraries down.
TEST(TimeLimit, WorkGivenUpOnIsWaitedForAtTheEnd) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(runWithTimeLimit<int>(
                [released, ended] {
                  released.wait();
                  ended->store(true);
                  return 1;
                },
                std::chrono::milliseconds(5)),
            std::nullopt);
  // Only an event turned while the end waits lets the work go on.
  QTimer::singleShot(0, qApp, [release] { release->set_value(); });

  finishBackgroundWork();

  EXPECT_TRUE(ended->load());
  QCoreApplication::processEvents();  // lets the work end if the end did not wait for it
}

}  // namespace
}  // namespace tolvara
