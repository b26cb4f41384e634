# The interface to the build: make, make run ARGS="...", make test, make test-sanitize, make bench,
# make demo.
BUILD_DIR    ?= build/release
SANITIZE_DIR ?= build/sanitize
JOBS         ?= $(shell nproc)
CMAKE_GEN    := -G Ninja
# A compiler cache, when one is installed, makes rebuilds of unchanged files (and of other clones of
# the same tree) nearly free.
CMAKE_GEN    += $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all run demo test test-sanitize bench format format-check clean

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

bench: all
	cmake --build $(BUILD_DIR) --target bench

FORMAT_FILES = find src include tests bench ext resources \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \)

format:
	$(FORMAT_FILES) | xargs clang-format -i

# Fails, naming each file and line, when a source file is not formatted as .clang-format says.
format-check:
	$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

clean:
	rm -rf build
