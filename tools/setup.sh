#!/usr/bin/env bash
# Installs what a command of the Makefile needs and the machine lacks, so
# that `make run` and `make test` work on a fresh Debian machine:
#   build  cmake and a C++ compiler (ninja too, when it can)
#   test   also GoogleTest, python3, tmux, chromium and dpkg-dev (strace,
#          clang-format, lintian and zsh too, when it can)
#   fuzz   also clang with its libFuzzer runtime
#   deb    also dpkg-dev (dpkg-shlibdeps, for the package's dependencies)
# As root, the missing Debian packages are installed with apt-get. Otherwise
# the one apt-get command to run is printed and the command stops; a
# missing tool that is only used when present is noted and skipped. When
# nothing is missing, nothing else happens.
set -euo pipefail

want=${1:-build}
case $want in
  build | test | fuzz | deb) ;;
  *)
    echo "usage: $0 build|test|fuzz|deb" >&2
    exit 2
    ;;
esac

has() { command -v "$1" >/dev/null 2>&1; }

probe=$(mktemp -u "${TMPDIR:-/tmp}/veldix-fuzz-probe.XXXXXX")
trap 'rm -f "$probe"' EXIT
fuzzer_links() {
  has clang++ &&
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -x c++ -fsanitize=fuzzer -o "$probe" - 2>/dev/null
}
# Debian packages the libFuzzer runtime apart from clang.
fuzzer_runtime() {
  local major
  major=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  echo "libclang-rt-$major-dev"
}

need=()      # without these the command cannot work
optional=()  # used when present; noted when missing
extra=()     # faster when present; installed as root, else left out quietly
has cmake || need+=(cmake)
has c++ || has g++ || need+=(g++)
has ninja || extra+=(ninja-build)
if [ "$want" = test ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
  has python3 || need+=(python3)
  has tmux || need+=(tmux)
  has chromium || has chromium-browser || need+=(chromium)
  has strace || optional+=(strace)
  has clang-format || optional+=(clang-format)  # the format check of .ci/run
  has lintian || optional+=(lintian)            # the package test's lint
  has zsh || optional+=(zsh)                    # the zsh completion test
fi
# The package test builds the package too, where dpkg is the package
# manager; elsewhere it is skipped.
if [ "$want" = deb ] || { [ "$want" = test ] && has dpkg-deb; }; then
  has dpkg-shlibdeps || need+=(dpkg-dev)
fi
if [ "$want" = fuzz ] && ! fuzzer_links; then
  if has clang++; then need+=("$(fuzzer_runtime)"); else need+=(clang); fi
fi

if [ ${#need[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && [ ${#extra[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ] && has apt-get; then
  export DEBIAN_FRONTEND=noninteractive
  echo "setup: installing ${need[*]} ${optional[*]} ${extra[*]}"
  apt-get update -qq </dev/null
  apt-get install -y -qq "${need[@]}" "${optional[@]}" "${extra[@]}" </dev/null
  if [ "$want" = fuzz ] && ! fuzzer_links; then
    apt-get install -y -qq "$(fuzzer_runtime)" </dev/null
    fuzzer_links || { echo "setup: clang cannot link a libFuzzer target" >&2; exit 1; }
  fi
  exit 0
fi

for package in "${optional[@]}"; do
  echo "setup: $package is not installed; going on without it"
done
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: missing packages for 'make $want'; as root, run:" >&2
  echo "  apt-get install -y ${need[*]}" >&2
  exit 1
fi
