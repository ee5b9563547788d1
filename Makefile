# Entry points: `make test` builds and runs every test, `make run` starts the
# program against the demo laboratory server on loopback, `make fuzz` builds
# the fuzzers with clang and `make fuzz-run` runs each for a while.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test clean run fuzz fuzz-run test-asan

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(BUILD_DIR)

# The window suites (the three road tests among the shell's) built and run
# with the address and undefined-behaviour sanitizers in a folder of their
# own; never part of `make test`, which it would make several times slower.
# Leaks are not looked for: the windows live until the process ends.
ASAN_DIR ?= build-asan
ASAN_SUITES = designer wizard ordering galleries properties shell
ASAN_ENV = QT_QPA_PLATFORM=offscreen \
	ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

test-asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHOTOBOOK_SANITIZE=ON \
		-DPHOTOBOOK_BENCHMARKS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS) --target $(addsuffix _tests,$(ASAN_SUITES))
	@cd $(ASAN_DIR) && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS) \
		-R '^($(shell echo $(ASAN_SUITES) | tr ' ' '|'))\.'

# The libFuzzer harnesses of fuzz/: a project of their own, built with clang
# and the sanitizers in a folder of their own; never part of `make test`.
FUZZ_DIR ?= build-fuzz
FUZZ_TIME ?= 20

fuzz:
	@scripts/install-deps --fuzz
	@cmake -S fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)

# Each harness for FUZZ_TIME seconds, seeded from tests/data/; inputs that
# crash land in $(FUZZ_DIR)/artifacts/.
fuzz-run: fuzz
	@fuzz/run-all $(FUZZ_DIR) $(FUZZ_TIME)

# The laboratory server serves the demo store (demo/store) on loopback and
# the program runs against it; closing the program stops the server.
LAB_PORT ?= 8731
LABSERVER = $(BUILD_DIR)/tools/labserver/labserver --data demo/store --config demo/labserver.json --port $(LAB_PORT)
# The laboratory's checkout page that an order's reply names
# (demo/store/SetInvoice.txt), served over https with the certificate made
# at build time.
CHECKOUT_PORT = 8732
CHECKOUT = $(BUILD_DIR)/tools/labserver/labserver --data demo/checkout --web --port $(CHECKOUT_PORT) \
	--cert $(BUILD_DIR)/tools/labserver/checkout-cert.pem --key $(BUILD_DIR)/tools/labserver/checkout-key.pem

# The store's site that the top bar's links open (demo/site: price list,
# account and orders, questions, contact), named by the session start's reply
# (demo/store/InitSession.xml).
SITE_PORT = 8733
SITE = $(BUILD_DIR)/tools/labserver/labserver --data demo/site --web --port $(SITE_PORT)

# The program reads book_config.txt beside itself: the demo store's, signed,
# with the laboratory's port; its data folder lies under the build folder.
RUN_DATA = $(BUILD_DIR)/rundata

run: build
	@sed 's/@LAB_PORT@/$(LAB_PORT)/' demo/book_config.txt > $(BUILD_DIR)/app/book_config.txt
	@$(BUILD_DIR)/tools/signconfig/signconfig $(BUILD_DIR)/app/book_config.txt >/dev/null
	@mkdir -p $(RUN_DATA)
	@echo "laboratory server: http://127.0.0.1:$(LAB_PORT)/lab/book_isapi.dll"
	@$(LABSERVER) & lab=$$!; $(CHECKOUT) & checkout=$$!; $(SITE) & site=$$!; \
		trap "kill $$lab $$checkout $$site" EXIT INT TERM; \
		XDG_DATA_HOME=$(abspath $(RUN_DATA)) $(BUILD_DIR)/app/photobook
