#!/usr/bin/env bash
# Builds the Debian package from a build directory, has lintian check it to
# Debian's standard (any error fails; warnings are shown), and checks, with
# dpkg in a scratch root (no root rights needed), that it installs the
# program, the man page, the examples and the package's documents, and that
# removing it leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log"; exit 1; }
deb=$(echo "$scratch"/package/*.deb)
command -v lintian >/dev/null 2>&1 || {
  echo "check-package: lintian is missing (scripts/install-deps.sh --tests installs it)"; exit 1; }
status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
findings=$(grep -v '^running with root privileges' "$scratch/lintian.log" || true)
[ -z "$findings" ] || { echo "check-package: lintian:"; echo "$findings"; }
[ "$status" -eq 0 ] || { echo "check-package: lintian fails $(basename "$deb")"; exit 1; }
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg_in_root() {
  PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --admindir="$admin" --force-not-root \
    --force-script-chrootless --log=/dev/null "$@"
}
dpkg_in_root --install "$deb" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
for file in usr/bin/zemot usr/share/man/man1/zemot.1.gz usr/share/doc/zemot/ZEMOT.CFG \
            usr/share/doc/zemot/ZMTMSG.0 usr/share/doc/zemot/SECDOWN.0 usr/share/doc/zemot/DROP.RPT \
            usr/share/doc/zemot/copyright usr/share/doc/zemot/changelog.gz usr/share/lintian/overrides/zemot; do
  [ -f "$root/$file" ] || { echo "check-package: $file was not installed"; exit 1; }
done
# The compressed files are the same bytes from the same sources: no file name
# (flag bit 3) and no time stamp (bytes 4 to 7) in the gzip header.
for file in usr/share/man/man1/zemot.1.gz usr/share/doc/zemot/changelog.gz; do
  header=$(od -An -tx1 -N8 "$root/$file" | tr -d ' \n')
  flags=$((16#${header:6:2}))
  if [ "${header:0:4}" != 1f8b ] || [ $((flags & 8)) -ne 0 ] || [ "${header:8:8}" != 00000000 ]; then
    echo "check-package: $file is not compressed as gzip -n makes it"; exit 1
  fi
done
cmp -s <(gzip -dc "$root/usr/share/man/man1/zemot.1.gz") zemot.1 || {
  echo "check-package: the installed man page is not zemot.1"; exit 1; }
# The installed program runs (a static link needs nothing of the root);
# whatever it may write goes to a home outside the root.
mkdir "$scratch/home"
status=0
env -i ZEMOT_HOME="$scratch/home" "$root/usr/bin/zemot" --check >"$scratch/run.log" 2>&1 || status=$?
[ "$status" -le 1 ] || { cat "$scratch/run.log"; echo "check-package: the installed program failed"; exit 1; }
dpkg_in_root --status zemot | grep -q '^Status: install ok installed' || {
  echo "check-package: dpkg does not list zemot as installed"; exit 1; }
dpkg_in_root --purge zemot >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log"; exit 1; }
left=$(cd "$root" && find . -path ./var -prune -o -type f -print)
if [ -n "$left" ]; then
  echo "check-package: left behind after removal:"; echo "$left"; exit 1
fi
echo "check-package: $(basename "$deb") installs and removes cleanly"
