#!/bin/sh
# Loads an LV2 bundle unpacked from a package with our own lilv host test of the
# configuration that built it (tests/lv2: description, audio against the engine), the
# bundle found through LV2_PATH as a host finds it.
# Usage: lv2.sh ROOT CONFIGURATION UNPACKED_BUNDLE
set -eu
LV2_PATH=$(cd "$(dirname "$3")" && pwd) "$1/build/$2/tests/lv2/lv2_host_test" --gtest_brief=1
