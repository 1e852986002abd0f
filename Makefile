# SPDX-License-Identifier: MIT
# The README's first steps, `make run` (the window) and `make cli` (the command line), and `make test`.
# Each installs what is missing first. `make run` and `make cli` need only the run packages and build
# only their program and its libraries; `make test` installs and builds everything. `make package` builds the Debian packages in their own folder.
# `make windows` cross-builds for Windows into $(WINDOWS_BUILD)/vondrel-windows and makes the setup
# program $(WINDOWS_BUILD)/vondrel-setup-VERSION.exe; `make windows-test` runs the Windows tests under
# Wine (the window's on a virtual X server). `make web` builds the device library for web pages into
# $(WEB_BUILD)/vondrel-web (WebAssembly); `make web-test` runs the web tests in headless Chromium over the
# emulated USB bus, with their native helpers from $(BUILD).
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
PACKAGE_BUILD ?= build-package
WINDOWS_BUILD ?= build-windows
WEB_BUILD ?= build-web

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

.PHONY: run cli test package windows windows-test web web-test

run:
	@scripts/install-deps run
	$(CONFIGURE) -DVONDREL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) --target vondrel
	@BUILD=$(BUILD) scripts/run

cli:
	@scripts/install-deps run
	$(CONFIGURE) -DVONDREL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) --target vondrel-cli
	@echo "vondrel-cli is built: $(BUILD)/cli/vondrel-cli --simulator default info"

test:
	@scripts/install-deps test
	$(CONFIGURE) -DVONDREL_TESTS=ON $(CMAKE_ARGS)
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure --timeout 600

package:
	@scripts/install-deps test
	scripts/package $(PACKAGE_BUILD)
	scripts/check-package $(PACKAGE_BUILD)

windows:
	@scripts/install-deps windows
	scripts/windows build $(WINDOWS_BUILD)

windows-test:
	@scripts/install-deps windows
	scripts/windows test $(WINDOWS_BUILD)

web:
	@scripts/install-deps web
	scripts/web build $(WEB_BUILD)

web-test:
	@scripts/install-deps test
	@scripts/install-deps web
	$(CONFIGURE) -DVONDREL_TESTS=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) --target web_usb_host web_epoll_preload
	scripts/web test $(WEB_BUILD) $(BUILD)

# web-run (to come with the page): serves $(WEB_BUILD)/vondrel-web on http://localhost and prints the
# address.
