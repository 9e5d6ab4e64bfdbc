// Draws every window of the application larger or smaller while it runs, the way a browser
// zooms a page: the desktop's own scale times a factor of ours. A window keeps its size on the
// screen; its size in logical pixels shrinks by the factor, so layouts, text, icons and hit
// areas all follow as on a smaller window drawn at a higher pixel ratio.
#pragma once

namespace tolvara {

// Applies `scale` (1.0: as the desktop asks) at once to every open window; windows opened later
// get it too. Call on the UI thread after the application object exists.
void setLiveWindowScale(double scale);
// The factor in force (1.0 until set).
double liveWindowScale();

}  // namespace tolvara
