#!/usr/bin/env bash
# The Debian package as a user gets it.
#   tst_package.sh build BUILD_DIR            cpack in BUILD_DIR (the fixture step)
#   tst_package.sh check BUILD_DIR VERSION    unpack it into a temporary root and start it there
# Exit 77 (skipped) where dpkg-deb is missing.
set -euo pipefail

mode=$1
build=$2
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing: package not tested"; exit 77; }

if [ "$mode" = build ]; then
  cd "$build"
  rm -f package/orvanta-player_*.deb
  exec cpack -G DEB --config CPackConfig.cmake
fi

version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
deb=$(ls "$build"/package/orvanta-player_"$version"_*.deb 2>/dev/null | head -n1 || true)
[ -n "$deb" ] || fail "no package in $build/package"

[ "$(dpkg-deb -f "$deb" Package)" = orvanta-player ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for f in usr/bin/orvanta-player \
         usr/share/applications/de.orvanta.player.desktop \
         usr/share/icons/hicolor/scalable/apps/de.orvanta.player.svg \
         usr/share/metainfo/de.orvanta.player.metainfo.xml; do
  [ -f "$root/$f" ] || fail "$f is not in the package"
done
bin=$root/usr/bin/orvanta-player

# Every library the program links must come from a package it depends on.
dep_names=" $(echo "$depends" | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:.*//; s/ //g' | tr '\n' ' ') "
while read -r lib; do
  # The dynamic loader is libc6's, which the package depends on.
  case "$lib" in ld-linux*) continue ;; esac
  path=$(ldd "$bin" | awk -v l="$lib" '$1 == l { print $3 }')
  [ -n "$path" ] && [ "$path" != "not" ] || fail "$lib is not found"
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1 || true)
  [ -z "$owner" ] && owner=$(dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1 || true)
  [ -n "$owner" ] || fail "no package owns $path"
  case "$dep_names" in
    *" $owner "*) ;;
    *) fail "$lib comes from $owner, which the package does not depend on" ;;
  esac
done < <(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# And what it depends on is there to be installed here.
for name in $dep_names; do
  dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qx installed || fail "$name is not installed here"
done

if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/de.orvanta.player.metainfo.xml"
fi

out=$("$bin" --version)
echo "$out"
case "$out" in *"$version"*) ;; *) fail "--version says: $out" ;; esac

cat > "$root/guide.xml" <<'XML'
<tv><channel id="ard.de"><display-name>Das Erste</display-name></channel>
<programme channel="ard.de" start="20260105200000 +0100" stop="20260105201500 +0100"><title>Tagesschau</title></programme>
<programme channel="ard.de" start="20260105201500 +0100" stop="20260105214500 +0100"><title>Tatort</title></programme>
</tv>
XML
out=$("$bin" --epg "$root/guide.xml")
echo "$out"
case "$out" in *"Sender: 1"*"Programme: 2"*) ;; *) fail "--epg says: $out" ;; esac
echo "package ok"
