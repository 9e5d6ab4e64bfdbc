// The interface zoom scales the whole rendering. Qt Widgets sets that scale only once, when the
// application object is made (QT_SCALE_FACTOR), so the stored zoom is read before it exists and
// a change made while running takes effect at the next start.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <optional>

namespace tolvara {

// The `uiZoom` of the data folder's settings (validated); 1.0 when the file is missing or
// unreadable. Reads one small file and needs no application object.
double storedInterfaceZoom(const std::filesystem::path& dataFolder);

// The value for QT_SCALE_FACTOR: the user's own factor from the environment (when it is a
// positive number) multiplied by the zoom. Empty when the result is 1, so nothing is set.
QByteArray scaleFactorWith(const QByteArray& environmentFactor, double zoom);

// Sets QT_SCALE_FACTOR for the stored zoom; call before QApplication is made. Remembers what the
// environment held so `restoreScaleEnvironment` can put it back.
void applyStoredZoomBeforeApplication();
// After QApplication exists: gives the environment back its own value, so that programs started
// from here (the browser, file managers) are not scaled too, and records the zoom in force.
void restoreScaleEnvironment();

}  // namespace tolvara
