# Front door: `make demo` builds and runs a sample self-extractor, `make test` runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)

# Debian packages the build, the tests and the demo need.
PACKAGES = cmake g++ make libgtest-dev libfreetype-dev libpng-dev fonts-liberation \
           zlib1g-dev libdeflate-dev zip unzip p7zip-full libarchive-tools python3 \
           libsdl2-dev xvfb xdotool x11-apps imagemagick clang

.PHONY: all setup build demo test clean

all: build

setup:
	@sh tools/setup.sh $(PACKAGES)

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

demo: setup build
	@sh tools/demo.sh $(BUILD)

test: setup build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
