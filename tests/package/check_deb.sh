#!/usr/bin/env bash
# Builds the .deb from a configured and built build folder (cpack) and inspects it as a package
# review would: its contents (dpkg-deb -c), its control fields, lintian (no error; warnings only
# from the list the README explains), desktop-file-validate and appstreamcli on what it installs.
# Needs no display; runs as root in CI. Usage: check_deb.sh <build folder>
set -euo pipefail
build=$(cd "${1:?usage: check_deb.sh <build folder>}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

# Lintian warnings the package may keep, each explained in the README ("Install", "What
# lintian still says"); any other warning fails the check, as any error does.
allowed_warnings=(
  hardening-no-pie
)

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# --- Contents -----------------------------------------------------------------------------
dpkg-deb -c "$deb" >"$work/contents"
names=$(awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' "$work/contents")
for path in ./usr/lib/morvessin/morvessin ./usr/lib/morvessin/node ./usr/lib/morvessin/morvessin-bundle.json \
            ./usr/lib/morvessin/resources/may-chay/src/index.js ./usr/lib/morvessin/icons/morvessin.svg \
            ./usr/share/applications/io.morvessin.app.desktop ./usr/share/metainfo/io.morvessin.app.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/io.morvessin.app.svg \
            ./usr/share/icons/hicolor/48x48/apps/io.morvessin.app.png \
            ./usr/share/icons/hicolor/512x512/apps/io.morvessin.app.png \
            ./usr/share/man/man1/morvessin.1.gz ./usr/share/doc/morvessin/copyright; do
  grep -qxF "$path" <<<"$names" || fail "missing $path"
done
grep -qxF './usr/bin/morvessin -> ../lib/morvessin/morvessin' <<<"$names" || fail "usr/bin/morvessin is not the relative link"
grep -qxF ./etc/apparmor.d/morvessin <<<"$names" || fail "missing the AppArmor profile"
if grep -E '\.debug$|/\.stamp$|^\./usr/local' <<<"$names"; then fail "files that must not ship"; fi
grep -E '^-' "$work/contents" | awk '$2 != "root/root" { print; bad=1 } END { exit bad }' || fail "files not owned by root"

# --- Control fields -------------------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libarchive13 libsodium23 libc6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib (dependencies are computed from the binaries)"
done
[ "$(dpkg-deb -f "$deb" Package)" = morvessin ] || fail "package name"
dpkg-deb -e "$deb" "$work/control"
grep -qxF /etc/apparmor.d/morvessin "$work/control/conffiles" || fail "the AppArmor profile is not a conffile"
[ -x "$work/control/postinst" ] || fail "postinst is not executable"
sh -n "$work/control/postinst" || fail "postinst is not a valid shell script"

# --- lintian --------------------------------------------------------------------------------
lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>"$work/lintian.err" || true
cat "$work/lintian"
grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
while read -r tag; do
  [ -z "$tag" ] && continue
  printf '%s\n' "${allowed_warnings[@]+"${allowed_warnings[@]}"}" | grep -qxF "$tag" || fail "lintian warning not explained in the README: $tag"
done < <(awk '/^W: / { print $3 }' "$work/lintian" | sort -u)

# --- What it installs, checked by the desktop's validators ----------------------------------
dpkg-deb -x "$deb" "$work/root"
entry="$work/root/usr/share/applications/io.morvessin.app.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qxF 'Exec=/usr/bin/morvessin %u' "$entry" || fail "the desktop entry's Exec: $(grep ^Exec= "$entry")"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.morvessin.app.metainfo.xml" || fail "appstreamcli validate"
echo "check_deb: ok"
