// Work the start leaves until the window has shown its first frame: the post list, the start-up
// housekeeping and the scheduler. None of it is on that frame, and all of it costs time in
// proportion to the posts and accounts stored.
#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace tolvara {

class TolvaraApp;

// The longest `afterFirstFrame` waits for a frame before it runs the work anyway, so that
// scheduled posts still go out when no frame comes.
inline constexpr std::chrono::milliseconds kFirstFrameWait{3000};

// Runs `work` once, on a later turn of the event loop after the shell of `app` has painted its
// first frame; at once when `window` is hidden (a start in the tray paints nothing) or there is
// no shell, and at the latest `wait` after this call.
void afterFirstFrame(QWidget* window, TolvaraApp* app, std::function<void()> work,
                     std::chrono::milliseconds wait = kFirstFrameWait);

}  // namespace tolvara
