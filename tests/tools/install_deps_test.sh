#!/usr/bin/env bash
# scripts/install-deps on a machine like a fresh one, with apt-get, id and sudo stood in for:
# without root and without sudo it says to run it as root; with another package manager
# holding the lists' lock it waits; it names each package once, and says what it will
# download before it installs.
# Usage: install_deps_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "install-deps test: $*"; failed=1; }

mkdir -p "$work/scripts/deps" "$work/bin"
cp "$source/scripts/install-deps" "$work/scripts/"
printf '%s\n' '# two groups sharing a package' glimmerfold-test-a glimmerfold-test-shared >"$work/scripts/deps/one"
printf '%s\n' glimmerfold-test-shared glimmerfold-test-b >"$work/scripts/deps/two"
# Only the programs the script may use: no sudo among them.
for tool in bash env grep sort seq cat rm dirname dpkg-query dpkg sleep touch; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/bash
# Holds the lists' lock at the first update; records what is installed.
log=$(dirname "$0")/../apt.log
echo "$*" >>"$log"
case " $* " in
  *" update "*) if [[ ! -e $log.updated ]]; then touch "$log.updated"; echo "E: Could not get lock /var/lib/apt/lists/lock" >&2; exit 100; fi ;;
  *" --assume-no "*) echo "3 upgraded, 12 newly installed, 0 to remove"; echo "Need to get 42.0 MB of archives."; exit 1 ;;
esac
exit 0
FAKE
chmod +x "$work/bin/apt-get"

# Not root, no sudo.
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
chmod +x "$work/bin/id"
set +e
errors=$(PATH=$work/bin "$work/bin/bash" "$work/scripts/install-deps" one two 2>&1)
status=$?
set -e
[[ $status -eq 1 ]] || fail "without root and sudo the exit status is $status, not 1"
[[ $errors == *"run 'scripts/install-deps one two' as root"* ]] || fail "without root and sudo it said: $errors"
[[ ! -e $work/apt.log ]] || fail "without root it ran apt-get"

# Root, the lists locked at first.
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
set +e
errors=$(INSTALL_DEPS_RETRY_SECONDS=0 PATH=$work/bin "$work/bin/bash" "$work/scripts/install-deps" one two 2>&1)
status=$?
set -e
[[ $status -eq 0 ]] || fail "as root with a busy lock the exit status is $status: $errors"
[[ $errors == *"Waiting for another package manager"* ]] || fail "it did not say it waits: $errors"
[[ $errors == *"Need to get 42.0 MB"* && $errors == *"12 newly installed"* ]] || fail "it did not say how much it downloads: $errors"
[[ $(grep -c ' update' "$work/apt.log") -eq 2 ]] || fail "apt-get update ran $(grep -c ' update' "$work/apt.log") times, not twice"
installed=$(grep -- 'install -y' "$work/apt.log" || true)
[[ $installed == *"-o DPkg::Lock::Timeout="*" install -y glimmerfold-test-a glimmerfold-test-b glimmerfold-test-shared" ]] ||
  fail "it installed: $installed"
exit $failed
