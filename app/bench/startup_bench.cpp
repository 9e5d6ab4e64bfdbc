// Starts TOLVARA offscreen over a data folder holding 1,000 posts and 50 accounts and measures
// the time to the shell's first painted frame and the resident memory after 5 s idle; the same
// over an empty data folder is the baseline. Prints the figures and the targets.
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
  writeJson(dataFolder + "/posts.json", posts);
}

// TOLVARA_BENCH_EXECUTABLE measures another build of the executable (an optimised one).
QString executable() {
  const QString other = qEnvironmentVariable("TOLVARA_BENCH_EXECUTABLE");
  return other.isEmpty() ? QStringLiteral(TOLVARA_EXECUTABLE) : other;
}

struct Measure {
  double firstFrameMs = -1;
  double firstFrameCpuMs = -1;  // all threads, user and system: what the load does not stretch
  double residentMb = -1;
};

// CPU time the process has used so far, in milliseconds, from /proc/<pid>/stat.
double cpuMs(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The command name may hold spaces: the fields are counted after its closing parenthesis.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  const double ticks = fields[11].toDouble() + fields[12].toDouble();  // utime, stime
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double residentMb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

// Each run starts from the folder as seeded: start-up changes the data folder (it discards the
// published posts the retention setting lets go of), so a folder reused from the run before would
// hold fewer posts every run.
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
  while (process.waitForReadyRead(30000)) {
    out += process.readAllStandardOutput();
    if (out.contains("first-frame")) {
      m.firstFrameMs = clock.nsecsElapsed() / 1e6;
      m.firstFrameCpuMs = cpuMs(process.processId());
      break;
    }
  }
  if (idle && m.firstFrameMs >= 0) {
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
  QTemporaryDir empty, full;
  const auto runEmpty = [&](bool idle) { return run(empty.path(), 0, 0, idle); };
  const auto runFull = [&](bool idle) { return run(full.path(), 1000, 50, idle); };
  constexpr int kRuns = 7;
  std::vector<double> baseline, loaded, baselineCpu, loadedCpu;
  runFull(false);  // warm the file cache and the font cache
  for (int i = 0; i < kRuns; ++i) {
    const Measure e = runEmpty(false);
    baseline.push_back(e.firstFrameMs);
    baselineCpu.push_back(e.firstFrameCpuMs);
    const Measure f = runFull(false);
    loaded.push_back(f.firstFrameMs);
    loadedCpu.push_back(f.firstFrameCpuMs);
  }
  // Resident memory moves by a few megabytes from run to run: the median of three.
  constexpr int kIdleRuns = 3;
  std::vector<double> emptyResident, fullResident;
  for (int i = 0; i < kIdleRuns; ++i) {
    emptyResident.push_back(runEmpty(true).residentMb);
    fullResident.push_back(runFull(true).residentMb);
  }
  const double emptyMb = median(emptyResident), fullMb = median(fullResident);
  const double b = median(baseline), l = median(loaded);
  std::printf("start-up to first frame, empty data folder: %.0f ms (median of %d; p90 %.0f ms)\n",
              b, kRuns, percentile(baseline, 0.9));
  std::printf(
      "start-up to first frame, 1,000 posts and 50 accounts: %.0f ms (median of %d; p90 %.0f ms; "
      "ratio %.2f; target under 300 ms)\n",
      l, kRuns, percentile(loaded, 0.9), l / b);
  double load[3] = {-1, -1, -1};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  std::printf(
      "CPU time to first frame (all threads; read when the frame is reported, in 10 ms ticks): "
      "empty %.0f ms, loaded %.0f ms (medians of %d); load average %.2f\n",
      median(baselineCpu), median(loadedCpu), kRuns, load[0]);
  std::printf(
      "resident memory after 5 s idle: empty %.1f MB, loaded %.1f MB (median of %d; ratio %.2f; "
      "target under 80 MB)\n",
      emptyMb, fullMb, kIdleRuns, fullMb / emptyMb);
  return l >= 0 && fullMb >= 0 ? 0 : 1;
}
