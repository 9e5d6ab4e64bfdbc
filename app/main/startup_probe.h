// A small hook for the start-up tests and the start-up benchmark: with TOLVARA_PROBE set, the
// application prints one report of what its window shows, once the shell has painted its first
// frame (or, when the window starts hidden, once the shell exists):
//   TOLVARA_PROBE=tree   print the report, then quit with status 0;
//   TOLVARA_PROBE=frame  print only the "first-frame" line, then "posts-listed <n>" once the post
//                        list has loaded, and keep running.
// The report is plain lines: "first-frame <ms since start> cpu-ms <CPU of all threads so far>",
// "window visible=<0|1>
// width=<w> height=<h> title=<t>", "workspace demo=<0|1>", then one "widget" line per visible
// widget with an object name: "widget <name> <class> text=<text>".
#pragma once

class QElapsedTimer;
class QWidget;

namespace tolvara {

class TolvaraRoot;

// Watches `root` inside `window`; does nothing unless TOLVARA_PROBE is set.
void installStartupProbe(QWidget* window, TolvaraRoot* root, const QElapsedTimer& sinceStart);

}  // namespace tolvara
