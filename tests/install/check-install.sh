#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what users get: the
# files an installation must hold, the installed programs running from there,
# and a desktop entry and file type that the desktop tools accept.
# Usage: check-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/orbicon bin/lfkit \
            share/applications/orbicon.desktop \
            share/icons/hicolor/scalable/apps/orbicon.svg \
            share/mime/packages/orbicon-lightfield.xml \
            share/man/man1/orbicon.1 share/man/man1/lfkit.1; do
  [[ -f "$prefix/$file" ]] || fail "$file is not installed"
done
[[ -x "$prefix/bin/orbicon" && -x "$prefix/bin/lfkit" ]] || fail "the programs are not executable"

# The installed programs run from the prefix, without the build tree.
export QT_QPA_PLATFORM=offscreen
out=$(env -u DISPLAY "$prefix/bin/orbicon" --version) || fail "orbicon --version exits non-zero"
[[ "$out" == "orbicon $version" ]] || fail "orbicon --version says '$out'"
out=$("$prefix/bin/lfkit" --version) || fail "lfkit --version exits non-zero"
[[ "$out" == "lfkit $version" ]] || fail "lfkit --version says '$out'"
"$prefix/bin/lfkit" make --demo --subdivisions 0 --size 8 --samples 1 -o "$prefix/small.lfs" \
  >/dev/null || fail "the installed lfkit make fails"
out=$("$prefix/bin/lfkit" info "$prefix/small.lfs") || fail "the installed lfkit info fails"
grep -Eq '^ *cameras: +12$' <<<"$out" || fail "lfkit info of a 12-camera file says: $out"

# The man pages name the version they were installed with.
for page in orbicon lfkit; do
  grep -q "Orbicon $version" "$prefix/share/man/man1/$page.1" \
    || fail "$page.1 does not carry the version"
done

desktop-file-validate "$prefix/share/applications/orbicon.desktop" || fail "desktop-file-validate"
grep -q '^MimeType=application/x-orbicon-lightfield;$' "$prefix/share/applications/orbicon.desktop" \
  || fail "the desktop entry does not open light fields"

# The file type: shared-mime-info's database knows .lfs files by name and, under
# any other name, by their first bytes.
update-mime-database "$prefix/share/mime" 2>/dev/null || fail "update-mime-database"
grep -q 'application/x-orbicon-lightfield' "$prefix/share/mime/globs2" || fail "no glob for *.lfs"
grep -q 'application/x-orbicon-lightfield' "$prefix/share/mime/magic" || fail "no magic for .lfs"
if command -v gio >/dev/null; then
  cp "$prefix/small.lfs" "$prefix/unnamed.bin"
  for file in small.lfs unnamed.bin; do
    type=$(XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$prefix/none" \
           gio info -a standard::content-type "$prefix/$file" | sed -n 's/.*content-type: //p')
    [[ "$type" == application/x-orbicon-lightfield ]] || fail "$file is taken for '$type'"
  done
fi

if ((failures)); then
  echo "$failures failed, installed tree in $prefix:"; find "$prefix" -type f | sort
  trap - EXIT
  exit 1
fi
echo "installed tree holds the programs, the desktop entry, the icon, the file type and the manual pages"
