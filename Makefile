# Front door: `make demo` builds and runs a sample self-extractor, `make test` runs every test
# (the format check, the suite built with the address and undefined-behaviour sanitizers, a
# short run of each fuzz target when clang is there, then the suite of the plain build).
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS  ?= $(shell nproc)
# Warnings fail the build in CI (CI=true); locally they are shown and the build goes on.
WERROR ?= $(if $(CI),ON,OFF)
CMAKE_FLAGS = -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)

# Debian packages the build, the tests and the demo need.
PACKAGES = cmake g++ make libgtest-dev libfreetype-dev libpng-dev fonts-liberation \
           zlib1g-dev libdeflate-dev nettle-dev libbz2-dev liblzma-dev libzstd-dev zstd zip unzip \
           p7zip-full libarchive-tools python3 fuse3 python3-fusepy exfat-fuse exfatprogs fusefat dosfstools \
           libxcb1-dev libxau-dev libxdmcp-dev xvfb xdotool x11-apps x11-xserver-utils imagemagick clang \
           clang-format

.PHONY: all setup build demo test format check-format check-sanitize check-fuzz clean

all: build

setup:
	@sh tools/setup.sh $(PACKAGES)

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

demo: setup build
	@sh tools/demo.sh $(BUILD)

# The tests never reach the desktop of whoever runs them: those that show windows start their
# own Xvfb. The sanitizer suite and the fuzz runs come first, so that the plain suite's ctest
# summary is the last line.
test: setup build
	@$(MAKE) --no-print-directory check-format
	@$(MAKE) --no-print-directory check-sanitize
	@$(MAKE) --no-print-directory check-fuzz
	@cd $(BUILD) && DISPLAY= WAYLAND_DISPLAY= ctest --output-on-failure -j $(JOBS)

# Every C++ file in the one format of .clang-format: `make format` applies it, `check-format`
# fails on any file that differs.
FORMAT_FILES = git ls-files -co --exclude-standard '*.cpp' '*.h'
format:
	@$(FORMAT_FILES) | xargs clang-format -i

check-format: setup
	@$(FORMAT_FILES) | xargs clang-format --dry-run --Werror || \
	    { echo "run make format: the files above are not in the project's format" >&2; exit 1; }

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer; any report
# fails the test that caused it (the stub and mksfx the tests run are checked too; their
# exit status 86 tells a report from an ordinary end).
check-sanitize: setup
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
	       -DSFX_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && DISPLAY= WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:exitcode=86 \
	    UBSAN_OPTIONS=print_stacktrace=1:exitcode=86 ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (libFuzzer, clang): a finding fails the run and is saved
# in $(FUZZ_BUILD)/fuzz-findings/ (see README).
check-fuzz: setup
	@if command -v clang++ >/dev/null 2>&1; then \
	    CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	        -DSFX_FUZZ=ON $(CMAKE_FLAGS) >/dev/null && \
	    cmake --build $(FUZZ_BUILD) -j $(JOBS) --target trailer_fuzz inflate_fuzz inflate64_fuzz extract_fuzz mksfx && \
	    sh fuzz/run_fuzz.sh $(FUZZ_BUILD) . $(FUZZ_SECONDS); \
	else \
	    echo "clang++ not found: the fuzz runs are skipped"; \
	fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
