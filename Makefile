# SPDX-License-Identifier: MIT
# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# `make run` needs only the run packages and builds only the program and its libraries; `make test`
# installs and builds everything. `make package` builds the Debian packages in their own folder.
# `make windows` cross-builds for Windows into $(WINDOWS_BUILD)/vondrel-windows and makes the setup
# program $(WINDOWS_BUILD)/vondrel-setup-VERSION.exe; `make windows-test` runs the Windows tests under
# Wine (the window's on a virtual X server).
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
PACKAGE_BUILD ?= build-package
WINDOWS_BUILD ?= build-windows

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

.PHONY: run test package windows windows-test

run:
	@scripts/install-deps run
	$(CONFIGURE) -DVONDREL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) --target vondrel
	@BUILD=$(BUILD) scripts/run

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
