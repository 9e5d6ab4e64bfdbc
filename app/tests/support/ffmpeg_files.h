// Test media made by the real ffmpeg command.
#pragma once

#include <QString>
#include <QStringList>

namespace tolvara::testing_support {

[[nodiscard]] bool ffmpegInstalled();

// Runs ffmpeg with `arguments` to write `folder`/`name`: the file's path, or empty (and a test
// failure with ffmpeg's own message) when ffmpeg fails.
[[nodiscard]] QString makeWithFfmpeg(const QString& folder, const QString& name,
                                     const QStringList& arguments);

}  // namespace tolvara::testing_support
