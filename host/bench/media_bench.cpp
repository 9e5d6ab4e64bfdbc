// The video shrink through our writer job against the ffmpeg command with the same settings and
// its default threads, in one run: a generated 10 s 1080p clip shrunk to 720p, wall time (target:
// ours at most 1.2x the command's), CPU time (at most 1.1x) and output size (within 1 %). Then
// the peak memory of the job for a 4K source (target: at most 300 MB). Each side runs in a child
// process; its CPU time and peak resident memory come from wait4(), its wall time from the
// monotonic clock. The machine's load average is printed with the figures.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_result.h"
#include "media/media_pipeline.h"
#include "media/media_writer_job.h"

extern char** environ;

namespace {

constexpr std::int64_t kVideoBitrate = 2500000;
constexpr std::int64_t kAudioBitrate = 128000;
constexpr int kMaxSide = 1280;

struct Usage {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double peakMb = 0;
  int status = -1;
};

Usage runChild(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) std::exit(2);
  timespec ended{};
  clock_gettime(CLOCK_MONOTONIC, &ended);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {static_cast<double>(ended.tv_sec - started.tv_sec) +
              static_cast<double>(ended.tv_nsec - started.tv_nsec) / 1e9,
          seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss / 1024.0,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The machine's load average, as the kernel reports it.
std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void makeClip(const std::string& path, const std::string& size, int seconds) {
  const auto usage =
      runChild({"ffmpeg",
                "-nostdin",
                "-loglevel",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "testsrc2=size=" + size + ":rate=30:duration=" + std::to_string(seconds),
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                "-c:v",
                "libx264",
                "-preset",
                "veryfast",
                "-b:v",
                "8M",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "-b:a",
                "192k",
                path});
  if (usage.status != 0) {
    std::fprintf(stderr, "ffmpeg could not make %s\n", path.c_str());
    std::exit(2);
  }
}

// The command doing what the job does: frame rate kept, scaled to fit 1280 (bicubic, as the job's
// scale filter), H.264 High at the bit rate with the job's lookahead and the command's default
// threads, BT.709, AAC 48 kHz stereo, index at the front.
std::vector<std::string> ffmpegShrink(const std::string& input, const std::string& output) {
  return {"ffmpeg",
          "-nostdin",
          "-loglevel",
          "error",
          "-y",
          "-i",
          input,
          "-vf",
          "fps=30,scale=1280:720,setsar=1,format=yuv420p",
          "-c:v",
          "libx264",
          "-rc-lookahead",
          std::to_string(tolvara::kH264Lookahead),
          "-profile:v",
          "high",
          "-b:v",
          std::to_string(kVideoBitrate),
          "-color_primaries",
          "bt709",
          "-color_trc",
          "bt709",
          "-colorspace",
          "bt709",
          "-color_range",
          "tv",
          "-af",
          "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo:sample_rates=48000",
          "-c:a",
          "aac",
          "-b:a",
          std::to_string(kAudioBitrate),
          "-movflags",
          "+faststart",
          output};
}

int runJob(const std::string& input, const std::string& output) {
  try {
    auto job =
        tolvara::MediaWriterJob::transcode(input, output, kVideoBitrate, kAudioBitrate, kMaxSide);
    if (const auto error = job->run()) {
      std::fprintf(stderr, "job failed: %s\n", error->message().c_str());
      return 1;
    }
    return 0;
  } catch (const tolvara::CompositionError& error) {
    std::fprintf(stderr, "job refused: %s\n", error.message().c_str());
    return 1;
  }
}

double fileMb(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<double>(size) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // The child: one job, nothing else.
  if (argc == 4 && std::string(argv[1]) == "--job") return runJob(argv[2], argv[3]);

  char folderTemplate[] = "/tmp/tolvara-media-bench-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 2;
  const std::string folder = folderTemplate;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string hd = folder + "/1080p.mp4";
  const std::string uhd = folder + "/2160p.mp4";
  makeClip(hd, "1920x1080", 10);
  makeClip(uhd, "3840x2160", 4);

  std::printf("Video shrink 1080p -> 720p of a 10 s clip (%.2f MB), %lld bit/s\n", fileMb(hd),
              static_cast<long long>(kVideoBitrate));
  const std::string ours = folder + "/ours.mp4";
  const std::string theirs = folder + "/ffmpeg.mp4";
  // Alternating runs, the best of three of each figure, so that a busy moment of the machine
  // counts less.
  Usage job{1e9, 1e9, 0, 0};
  Usage command{1e9, 1e9, 0, 0};
  const std::string loadBefore = loadAverage();
  tolvara::bench::Results results("host_media_bench");
  for (int round = 0; round < 3; ++round) {
    const Usage a = runChild({self, "--job", hd, ours});
    const Usage b = runChild(ffmpegShrink(hd, theirs));
    if (a.status != 0 || b.status != 0) {
      std::fprintf(stderr, "a shrink failed (job %d, ffmpeg %d)\n", a.status, b.status);
      results.check("1080p shrink, job and ffmpeg", false, "finished", "failed");
      return results.exitStatus();
    }
    for (auto [best, run] : {std::pair{&job, &a}, std::pair{&command, &b}}) {
      best->wallSeconds = std::min(best->wallSeconds, run->wallSeconds);
      best->cpuSeconds = std::min(best->cpuSeconds, run->cpuSeconds);
      best->peakMb = std::max(best->peakMb, run->peakMb);
    }
  }
  const double wallRatio = job.wallSeconds / command.wallSeconds;
  const double cpuRatio = job.cpuSeconds / command.cpuSeconds;
  const double sizeRatio = fileMb(ours) / fileMb(theirs);
  // Wall and CPU time grow with what else runs on the machine: say how busy it was.
  std::printf("  load average before %s, after %s\n", loadBefore.c_str(), loadAverage().c_str());
  std::printf("  wall time  job %.2f s   ffmpeg %.2f s\n", job.wallSeconds, command.wallSeconds);
  std::printf("  CPU time   job %.2f s   ffmpeg %.2f s\n", job.cpuSeconds, command.cpuSeconds);
  std::printf("  output     job %.3f MB  ffmpeg %.3f MB\n", fileMb(ours), fileMb(theirs));
  results.atMost("1080p -> 720p wall time, job / ffmpeg", wallRatio, 1.2, "×", 3);
  results.atMost("1080p -> 720p CPU time, job / ffmpeg", cpuRatio, 1.1, "×", 3);
  results.report("1080p -> 720p output size, job / ffmpeg",
                 tolvara::bench::withUnit(sizeRatio, "×", 4), "within 1 %",
                 std::abs(sizeRatio - 1) <= 0.01);
  std::printf("  peak memory job %.1f MB   ffmpeg %.1f MB\n", job.peakMb, command.peakMb);

  const Usage big = runChild({self, "--job", uhd, folder + "/from-4k.mp4"});
  const Usage bigCommand = runChild(ffmpegShrink(uhd, folder + "/from-4k-ffmpeg.mp4"));
  std::printf("Video shrink 2160p -> 720p of a 4 s clip: peak memory job %.1f MB, ffmpeg %.1f MB\n",
              big.peakMb, bigCommand.peakMb);
  results.atMost("2160p -> 720p peak memory of the job", big.status == 0 ? big.peakMb : -1, 300,
                 "MB");
  std::printf("  wall time  job %.2f s   ffmpeg %.2f s;  CPU time  job %.2f s   ffmpeg %.2f s\n",
              big.wallSeconds, bigCommand.wallSeconds, big.cpuSeconds, bigCommand.cpuSeconds);
  std::printf("  load average %s\n", loadAverage().c_str());

  std::filesystem::remove_all(folder);
  return results.exitStatus();
}
