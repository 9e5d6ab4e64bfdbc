// Reading sound-file tags: an MP3 whose ID3v2 tag holds a 4 MiB front cover, against the
// baseline of copying the same bytes once (the reader should cost about one cover copy), and a
// hostile tag of many compressed frames that each inflate to the 16 MiB frame limit (the work
// stays bounded by the per-tag inflation budget, however many frames the tag holds).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "audio/id3_reader.h"
#include "audio/tag_reader.h"

namespace tolvara {
namespace {

Bytes syncsafe(std::uint32_t v) {
  return {static_cast<std::uint8_t>((v >> 21) & 0x7F), static_cast<std::uint8_t>((v >> 14) & 0x7F),
          static_cast<std::uint8_t>((v >> 7) & 0x7F), static_cast<std::uint8_t>(v & 0x7F)};
}

void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

Bytes frame(std::string_view id, const Bytes& payload, std::uint8_t flags) {
  Bytes out(id.begin(), id.end());
  append(out, syncsafe(static_cast<std::uint32_t>(payload.size())));
  out.push_back(0);
  out.push_back(flags);
  append(out, payload);
  return out;
}

Bytes tag(const Bytes& frames) {
  Bytes out{'I', 'D', '3', 4, 0, 0};
  append(out, syncsafe(static_cast<std::uint32_t>(frames.size())));
  append(out, frames);
  out.insert(out.end(), {0xFF, 0xFB, 0x10, 0xC4});
  out.resize(out.size() + 400, 0);
  return out;
}

Bytes coverFile() {
  const std::string header = std::string("\0image/jpeg\0\x03\0\xFF\xD8\xFF", 17);
  Bytes payload(header.size() + 4 * 1024 * 1024, 0x5A);
  std::memcpy(payload.data(), header.data(), header.size());
  Bytes frames = frame("TIT2", {0, 'T', 'i', 't', 'l', 'e'}, 0);
  append(frames, frame("APIC", payload, 0));
  return tag(frames);
}

Bytes bombFile(int frames) {
  const Bytes zeros(static_cast<std::size_t>(kId3MaxInflatedFrame), 0);
  uLongf size = compressBound(static_cast<uLong>(zeros.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), 9);
  packed.resize(size);
  Bytes payload = syncsafe(static_cast<std::uint32_t>(zeros.size()));
  append(payload, packed);
  Bytes all;
  for (int i = 0; i < frames; ++i) append(all, frame("TXXX", payload, 0x09));
  return tag(all);
}

void BM_CopyBaseline(benchmark::State& state) {
  const Bytes file = coverFile();
  for (auto _ : state) {
    Bytes copy(file.size());
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_CopyBaseline);

void BM_ReadTagWithLargeCover(benchmark::State& state) {
  const Bytes file = coverFile();
  for (auto _ : state) {
    AudioTagExtraction result = readAudioTags(file);
    benchmark::DoNotOptimize(result.cover);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadTagWithLargeCover);

// Time should stay flat from 4 to 64 frames: only the budget's worth is ever inflated.
void BM_ReadTagOfCompressionBombs(benchmark::State& state) {
  const Bytes file = bombFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    AudioTagExtraction result = readAudioTags(file);
    benchmark::DoNotOptimize(result.tags);
  }
  state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024.0;
}
BENCHMARK(BM_ReadTagOfCompressionBombs)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvara
