// Starts TOLVARA offscreen over a data folder holding 1,000 posts (kept after publishing) and 50
// accounts and measures the CPU and the time to the shell's first painted frame, that the list
// then holds every post, and the resident memory after 5 s idle; the same over an empty data
// folder is the baseline. Alternating runs; a run that shows no frame is a failure.
#include <sched.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench_result.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace {

using namespace tolvara;

void writeJson(const QString& path, const Json& value) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(QByteArray::fromStdString(value.dump()));
}

void seed(const QString& dataFolder, int postCount, int accountCount) {
  QDir().mkpath(dataFolder + "/media");
  const char* platforms[] = {"mastodon", "bluesky", "misskey", "lemmy", "nostr", "telegram"};
  // Dated from today: scheduled posts lie ahead, so start-up is not also publishing a hundred
  // overdue posts.
  const Timestamp now = systemClock();
  Json accounts = Json::array();
  for (int i = 0; i < accountCount; ++i) {
    ConnectedAccount a;
    a.id = "account-" + std::to_string(i);
    a.platformId = platforms[i % 6];
    a.tier = i % 7 == 0 ? PlatformTier::handoff : PlatformTier::openApi;
    a.displayName = "Account " + std::to_string(i);
    a.handle = "@user" + std::to_string(i);
    a.createdAt = now;
    accounts.push_back(a.toJson());
  }
  Json posts = Json::array();
  for (int i = 0; i < postCount; ++i) {
    Post p;
    p.id = "post-" + std::to_string(i);
    p.text = "Post number " + std::to_string(i) +
             ": a sentence long enough to look like what people write, with #tags and a link "
             "https://example.org/" +
             std::to_string(i);
    p.createdAt = now - std::chrono::hours(i);
    p.status = i % 10 == 0   ? PostStatus::scheduled
               : i % 10 == 1 ? PostStatus::draft
                             : PostStatus::published;
    if (p.status == PostStatus::scheduled) p.scheduledAt = now + std::chrono::hours(24 + i);
    for (int t = 0; t < 3; ++t) {
      PostTarget target;
      target.accountId = "account-" + std::to_string((i + t * 7) % accountCount);
      target.status =
          p.status == PostStatus::published ? TargetStatus::published : TargetStatus::pending;
      p.targets.push_back(target);
    }
    posts.push_back(p.toJson());
  }
  writeJson(dataFolder + "/accounts.json", accounts);
  // Published posts are kept, so the list holds every post the folder holds.
  if (postCount > 0)
    writeJson(dataFolder + "/settings.json",
              Json{{"publishedPostRetention", "retainIndefinitely"}});
  writeJson(dataFolder + "/posts.json", posts);
}

// TOLVARA_BENCH_EXECUTABLE measures another build of the executable (an optimised one).
QString executable() {
  const QString other = qEnvironmentVariable("TOLVARA_BENCH_EXECUTABLE");
  return other.isEmpty() ? QStringLiteral(TOLVARA_EXECUTABLE) : other;
}

struct Measure {
  bool reachedFrame = false;
  double firstFrameMs = -1;
  double firstFrameCpuMs = -1;  // all threads, user and system: what the load does not stretch
  int postsListed = -1;         // the posts the list holds once it has filled
  double residentMb = -1;
};

double residentMb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

// The number after `key` on the probe's line that starts with `line`, or -1.
double probeField(const QByteArray& out, const QByteArray& line, const QByteArray& key) {
  for (const QByteArray& l : out.split('\n')) {
    if (!l.startsWith(line + ' ')) continue;
    const QList<QByteArray> words = l.split(' ');
    for (int i = 1; i + 1 < words.size(); ++i)
      if (words[i] == key) return words[i + 1].toDouble();
  }
  return -1;
}

// Each run starts from the folder as seeded, so every run starts over the same posts.
Measure run(const QString& home, int postCount, int accountCount, bool idle) {
  QDir(home).removeRecursively();
  seed(home + "/tolvara", postCount, accountCount);
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TOLVARA_PROBE", "frame");
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  process.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  process.start(executable(), {});
  Measure m;
  QByteArray out;
  // The probe says when the first frame is painted, with the CPU the process used until then,
  // and later how many posts the list holds once it has filled.
  while (process.waitForReadyRead(30000)) {
    out += process.readAllStandardOutput();
    if (!m.reachedFrame && out.contains("first-frame ") && out.contains('\n')) {
      m.reachedFrame = true;
      m.firstFrameMs = clock.nsecsElapsed() / 1e6;
      m.firstFrameCpuMs = probeField(out, "first-frame", "cpu-ms");
    }
    if (m.reachedFrame && out.contains("posts-listed ")) {
      const int at = out.indexOf("posts-listed ");
      if (out.indexOf('\n', at) < 0) continue;
      m.postsListed = static_cast<int>(out.mid(at + 13, out.indexOf('\n', at) - at - 13).toInt());
      break;
    }
  }
  if (idle && m.reachedFrame) {
    QThread::sleep(5);
    m.residentMb = residentMb(process.processId());
  }
  process.kill();
  process.waitForFinished();
  return m;
}

// The value at `share` (0 to 1) of the sorted runs: 0.5 the median, 0.9 the 90th percentile.
double percentile(std::vector<double> v, double share) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[static_cast<size_t>(share * static_cast<double>(v.size() - 1) + 0.5)];
}

double median(std::vector<double> v) {
  return percentile(std::move(v), 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  constexpr int kPosts = 1000;
  // `app_bench --seed <folder>` only writes the large data folder, to profile a start over it
  // (XDG_DATA_HOME=<folder>, with TOLVARA_PROBE=tree to quit after the first frame).
  if (argc == 3 && QByteArray(argv[1]) == "--seed") {
    seed(QString::fromLocal8Bit(argv[2]) + "/tolvara", kPosts, 50);
    return 0;
  }
  QTemporaryDir empty, full;
  const auto runEmpty = [&](bool idle) { return run(empty.path(), 0, 0, idle); };
  const auto runFull = [&](bool idle) { return run(full.path(), kPosts, 50, idle); };
  constexpr int kRuns = 10;
  std::vector<double> baseline, loaded, baselineCpu, loadedCpu;
  int failedRuns = 0;
  int fewestListed = kPosts;
  runFull(false);  // warm the file cache and the font cache
  for (int i = 0; i < kRuns; ++i) {
    // A run that never showed its frame is a failure, not a figure.
    for (const bool withPosts : {false, true}) {
      const Measure m = withPosts ? runFull(false) : runEmpty(false);
      if (!m.reachedFrame || m.firstFrameCpuMs < 0) {
        ++failedRuns;
        continue;
      }
      (withPosts ? loaded : baseline).push_back(m.firstFrameMs);
      (withPosts ? loadedCpu : baselineCpu).push_back(m.firstFrameCpuMs);
      if (withPosts) fewestListed = std::min(fewestListed, m.postsListed);
    }
  }
  // Resident memory moves by a few megabytes from run to run: the median of three.
  constexpr int kIdleRuns = 3;
  std::vector<double> emptyResident, fullResident;
  for (int i = 0; i < kIdleRuns; ++i) {
    emptyResident.push_back(runEmpty(true).residentMb);
    fullResident.push_back(runFull(true).residentMb);
  }
  const double emptyMb = median(emptyResident), fullMb = median(fullResident);
  const double emptyCpu = median(baselineCpu), fullCpu = median(loadedCpu);
  double load[3] = {-1, -1, -1};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t allowed;
  const int usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
  std::printf("machine: load average %.2f, %d of %ld cores usable\n", load[0], usable, cores);
  std::printf(
      "start-up to first frame, empty data folder: median %.0f ms, p90 %.0f ms (%zu runs)\n",
      median(baseline), percentile(baseline, 0.9), baseline.size());
  std::printf(
      "start-up to first frame, 1,000 posts and 50 accounts: median %.0f ms, p90 %.0f ms (%zu "
      "runs)\n",
      median(loaded), percentile(loaded, 0.9), loaded.size());
  std::printf("CPU time to first frame (all threads): empty %.0f ms, loaded %.0f ms (medians)\n",
              emptyCpu, fullCpu);
  std::printf("resident memory after 5 s idle: empty %.1f MB, loaded %.1f MB (median of %d)\n",
              emptyMb, fullMb, kIdleRuns);

  tolvara::bench::Results results("app_bench");
  results.report("runs that reached the first frame",
                 std::to_string(2 * kRuns - failedRuns) + " of " + std::to_string(2 * kRuns),
                 std::to_string(2 * kRuns), failedRuns == 0);
  results.report("posts listed once the list filled (fewest of the runs)",
                 std::to_string(fewestListed), std::to_string(kPosts), fewestListed == kPosts);
  results.atMost("CPU to first frame, 1,000 posts / empty",
                 emptyCpu > 0 && fullCpu >= 0 ? fullCpu / emptyCpu : -1, 1.25, "×", 2);
  results.atMost("first frame p90, 1,000 posts and 50 accounts",
                 loaded.empty() ? -1 : percentile(loaded, 0.9), 300, "ms", 0);
  results.atMost("resident memory after 5 s idle, 1,000 posts", fullMb, 80, "MB");
  return results.exitStatus();
}
