#!/usr/bin/env bash
# Installs what building and testing ZEMOT needs and this machine lacks.
set -euo pipefail
needed=()
command -v cmake >/dev/null 2>&1 || needed+=(cmake)
command -v g++ >/dev/null 2>&1 || needed+=(g++)
command -v make >/dev/null 2>&1 || needed+=(make)
[ -f /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev googletest)
command -v tmux >/dev/null 2>&1 || needed+=(tmux)
[ -x /usr/bin/python3 ] || needed+=(python3)  # the sample's message reader
if [ "${1:-}" = "--tests" ]; then
  command -v crashlist >/dev/null 2>&1 || needed+=(crashmail)
  command -v strace >/dev/null 2>&1 || needed+=(strace)
  command -v groff >/dev/null 2>&1 || needed+=(groff)
  command -v mandoc >/dev/null 2>&1 || needed+=(mandoc)
  command -v dpkg-shlibdeps >/dev/null 2>&1 || needed+=(dpkg-dev)
  # The Debian package is checked to Debian's standard.
  command -v lintian >/dev/null 2>&1 || needed+=(lintian)
  # cpack's Debian package step finds the program's libraries with file(1).
  command -v file >/dev/null 2>&1 || needed+=(file)
  command -v ansilove >/dev/null 2>&1 || needed+=(ansilove)
  [ -x /usr/sbin/jamnntpd ] || needed+=(jamnntpd)
  # The fuzz targets' short runs: Clang and its libFuzzer runtime.
  command -v clang++ >/dev/null 2>&1 || needed+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || needed+=(libclang-rt-14-dev)
fi
if [ ${#needed[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${needed[@]}"
fi
