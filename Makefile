# The project's commands. `make test` is what CI runs.
BUILD_DIR ?= build/test
BENCH_DIR ?= build/bench
RUN_DIR ?= build/run
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 180
# How many times more interleavings the long sync simulation of `make bench` runs than `make test`.
SIM_ROUNDS ?= 25
JOBS ?= $(shell nproc)
# Where `make bench` gathers the benchmarks' RESULT lines for its closing table.
BENCH_LOG ?= $(BENCH_DIR)/results.log
BENCH_RUN = scripts/bench-results run $(BENCH_LOG)
# One compiler cache per machine, shared by every clone: paths under the clone are hashed
# relative to it, so a second clone of the same sources builds almost entirely from cache.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_DIR ?= $(HOME)/.cache/tolvara/ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 20G

.PHONY: deps deps-run run test build bench fuzz format clean

# Everything: the application, the tests with their real peers, the benchmarks and fuzzing.
deps:
	./scripts/deps

# Only what building and running the application needs.
deps-run:
	./scripts/deps --run

# Builds an optimised TOLVARA and starts it (pass arguments with ARGS=..., e.g. ARGS=--minimized).
# Warnings are errors here too: the optimiser sees code the test build does not warn about.
run: deps-run
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVARA_TESTS=OFF -DTOLVARA_WERROR=ON
	cmake --build $(RUN_DIR) -j $(JOBS) --target TOLVARA
	$(RUN_DIR)/host/TOLVARA $(ARGS)

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTOLVARA_WERROR=ON -DTOLVARA_SANITIZE=ON -DTOLVARA_TESTS=ON -DTOLVARA_SHARED_LIBS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) || \
	  { scripts/test-failures $(BUILD_DIR); exit 1; }

# Every benchmark runs, also after one misses a target; the closing table lists each target
# (benchmark, figure, value, target, met) and fails when any was missed.
bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTOLVARA_TESTS=OFF -DTOLVARA_BENCH=ON -DTOLVARA_WERROR=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	# The long sync simulation: the test's interleavings, SIM_ROUNDS times as many, optimised.
	cmake -S . -B $(BENCH_DIR)-sync-sim -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVARA_TESTS=ON
	cmake --build $(BENCH_DIR)-sync-sim -j $(JOBS) --target sync_tests
	rm -f $(BENCH_LOG)
	$(BENCH_RUN) $(BENCH_DIR)/core/core_bench
	$(BENCH_RUN) $(BENCH_DIR)/core/core_sync_join_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_composer_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_compose_typing_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_window_typing_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_article_typing_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_photo_fit_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_font_draw_check_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_card_picture_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_card_designer_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_pdf_read_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_bridge_file_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_hostile_documents_bench
	$(BENCH_RUN) $(BENCH_DIR)/app/bench/app_theme_switch_bench
	$(BENCH_RUN) $(BENCH_DIR)/host/host_media_bench
	$(BENCH_RUN) $(BENCH_DIR)/host/host_rendition_bench
	TOLVARA_SIM_ROUNDS=$(SIM_ROUNDS) $(BENCH_RUN) $(BENCH_DIR)-sync-sim/core/sync_tests \
	  --gtest_filter='SyncSimulation.*'
	scripts/bench-results table $(BENCH_LOG)

# Coverage-guided fuzzing with clang and libFuzzer, FUZZ_SECONDS per target (`make test`
# only replays the committed corpora).
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOLVARA_SANITIZE=ON -DTOLVARA_FUZZ=ON -DTOLVARA_TESTS=OFF -DTOLVARA_APP=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	./scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
