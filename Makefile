# The interface to the build: make, make run ARGS="...", make test, make test-sanitize, make bench,
# make demo, make fuzz, make docs.
BUILD_DIR    ?= build/release
SANITIZE_DIR ?= build/sanitize
FUZZ_DIR     ?= build/fuzz
# How long make fuzz runs each fuzzer, and how long make test-sanitize does.
FUZZ_SECONDS ?= 600
FUZZ_SHORT   ?= 20
FUZZERS      := command_fuzzer terminal_input_fuzzer
HAVE_CLANG   := $(shell command -v clang++)
JOBS         ?= $(shell nproc)
CMAKE_GEN    := -G Ninja
# A compiler cache, when one is installed, makes rebuilds of unchanged files (and of other clones of
# the same tree) nearly free.
CMAKE_GEN    += $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all run demo test test-sanitize bench docs format format-check clean

all: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(SANITIZE_DIR)/build.ninja:
	cmake -S . -B $(SANITIZE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON -DVQ_BENCH=OFF

run: all
	./$(BUILD_DIR)/velquill $(ARGS)

# The window system on its own, in this terminal (menus, MDI windows, a message box, a prompt).
demo: all
	./$(BUILD_DIR)/src/platform/demo/velquill-demo

test: all
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize: $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)
ifneq ($(HAVE_CLANG),)
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SHORT)
else
	@echo "clang++ not found: the fuzzers are skipped"
endif

# The libFuzzer harnesses of tests/fuzz/, built with clang in a directory of their own. Each runs
# FUZZ_SECONDS from its seed corpus (tests/fuzz/corpus/NAME); new inputs go to the build directory
# (absolute paths: the command fuzzer works in a directory of its own).
$(FUZZ_DIR)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVQ_FUZZ=ON -DVQ_TESTS=OFF -DVQ_BENCH=OFF

.PHONY: fuzz fuzz-build
fuzz-build: $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZERS)

fuzz: fuzz-build
	@set -e; for f in $(FUZZERS); do \
	  corpus=$${f%_fuzzer}; mkdir -p $(FUZZ_DIR)/corpus/$$corpus; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=0 ./$(FUZZ_DIR)/tests/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) \
	    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(CURDIR)/$(FUZZ_DIR)/ \
	    $(CURDIR)/$(FUZZ_DIR)/corpus/$$corpus $(CURDIR)/tests/fuzz/corpus/$$corpus; \
	done

bench: all
	cmake --build $(BUILD_DIR) --target bench

# Regenerates docs/FUNCTIONS.md from the help lines of resources/builtins.def (commit the result).
docs: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target docs

# Our own sources only: the merge fixtures under tests/compare/merges are other projects' files.
FORMAT_FILES = find src include tests bench ext resources -path tests/compare/merges -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print

format:
	$(FORMAT_FILES) | xargs clang-format -i

# Fails, naming each file and line, when a source file is not formatted as .clang-format says.
format-check:
	$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

clean:
	rm -rf build
