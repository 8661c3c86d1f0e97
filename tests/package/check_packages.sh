#!/usr/bin/env bash
# The Debian packages as a family installs them: packed from the build, checked by lintian (no
# errors), their menu entry and AppStream description validated, unpacked into a clean root; the
# server started there with its service unit's own command line answers over HTTPS with the
# authority it publishes, and the installed application opens offscreen against it without errors,
# once it has imported that authority (refused without a terminal unless told --trust).
#
# Usage: check_packages.sh <build dir> <project version>
set -euo pipefail
build="$1"
version="$2"

work="$(mktemp -d)"
server_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== packing"
(cd "$build" && cpack -G DEB -B "$work/dist" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
arch="$(dpkg --print-architecture)"
app_deb="$work/dist/mingtu_${version}_${arch}.deb"
server_deb="$work/dist/mingtu-server_${version}_${arch}.deb"
[ -f "$app_deb" ] && [ -f "$server_deb" ] || fail "packages not made: $(ls "$work/dist")"

echo "== lintian"
# Warnings are shown; an error fails.
lintian --fail-on error "$app_deb" "$server_deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors"; }
grep -v 'running with root privileges' "$work/lintian.log" || true

echo "== contents"
expect() {
  local deb="$1"; shift
  dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/contents"
  for path in "$@"; do
    grep -qx "$path" "$work/contents" || fail "$(basename "$deb") lacks $path"
  done
}
expect "$app_deb" /usr/bin/mingtu /usr/share/applications/cn.mingtu.Mingtu.desktop \
  /usr/share/metainfo/cn.mingtu.Mingtu.metainfo.xml /usr/share/icons/hicolor/scalable/apps/cn.mingtu.Mingtu.svg \
  /usr/share/icons/hicolor/48x48/apps/cn.mingtu.Mingtu.png /usr/share/icons/hicolor/256x256/apps/cn.mingtu.Mingtu.png \
  /usr/share/doc/mingtu/copyright /usr/share/man/man1/mingtu.1.gz
expect "$server_deb" /usr/bin/mingtu-server /lib/systemd/system/mingtu-server.service /etc/default/mingtu-server \
  /usr/share/mingtu-server/curriculum.json /usr/share/mingtu-server/books.json \
  /usr/share/mingtu-server/assets/ui_images/v1/doudou_guide.webp /usr/share/doc/mingtu-server/copyright
[[ "$(dpkg-deb --field "$server_deb" Depends)" == *espeak-ng* ]] || fail "the server does not depend on its voice engine"
[[ "$(dpkg-deb --ctrl-tarfile "$server_deb" | tar -t)" == *./conffiles* ]] || fail "the server's settings are not a conffile"

echo "== unpacked into a clean root"
root="$work/root"
dpkg-deb -x "$app_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
desktop-file-validate "$root/usr/share/applications/cn.mingtu.Mingtu.desktop" || fail "desktop entry"
# The launcher carries the application's own name in every locale.
grep -qx 'Name=明途识字' "$root/usr/share/applications/cn.mingtu.Mingtu.desktop" \
  && ! grep -q '^Name\[' "$root/usr/share/applications/cn.mingtu.Mingtu.desktop" \
  || fail "the launcher is not named 明途识字 in every locale"
# The server's copyright names the third-party sources its content ships: the readings and the pictures.
for source in 'CC-CEDICT' 'Fluent Emoji'; do
  grep -q "$source" "$root/usr/share/doc/mingtu-server/copyright" || fail "the server's copyright lacks $source"
done
# The help speaks the system's language: Chinese, or English on an English system.
LANG=zh_CN.UTF-8 LC_ALL= "$root/usr/bin/mingtu" --help | grep -q '用法：mingtu' || fail "no Chinese help"
LANG=en_US.UTF-8 LC_ALL= "$root/usr/bin/mingtu" --help | grep -q 'Usage: mingtu' || fail "no English help"
appstreamcli validate --no-net "$root/usr/share/metainfo/cn.mingtu.Mingtu.metainfo.xml" || fail "metainfo"
[ "$("$root/usr/bin/mingtu" --version)" = "mingtu $version" ] || fail "mingtu --version"
[ "$("$root/usr/bin/mingtu-server" --version)" = "mingtu-server $version" ] || fail "mingtu-server --version"

echo "== the server from its unit's command line"
unit="$root/lib/systemd/system/mingtu-server.service"
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
[ -n "$exec_start" ] || fail "no ExecStart in the unit"
# The unit's own command, with the settings of /etc/default (a free port for the test) and the
# machine's paths moved into the test's root.
set -a
# shellcheck disable=SC1091
. "$root/etc/default/mingtu-server"
set +a
MINGTU_SERVER_PORT=0
MINGTU_SERVER_DATA_DIR="$work/data"
command_line="$(echo "$exec_start" | sed "s#/usr/bin/#$root/usr/bin/#; s#/run/mingtu-server/#$work/run/#")"
command_line="$(eval echo "$command_line")"
mkdir -p "$work/run"
# shellcheck disable=SC2086
$command_line >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 300); do
  port="$(head -n 1 "$work/server.out" 2>/dev/null || true)"
  [ -n "$port" ] && [ -s "$work/run/ca.pem" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err"; fail "the server stopped"; }
  sleep 0.2
done
[ -n "$port" ] || fail "the server did not print its port"
[ "$(stat -c %a "$work/run/ca.pem")" = 644 ] || fail "the published authority is not readable by every user"
[ "$(stat -c %a "$work/data")" = 700 ] || fail "the data folder is open to other users"
grep -q 'BEGIN CERTIFICATE' "$work/run/ca.pem" && ! grep -q 'PRIVATE KEY' "$work/run/ca.pem" \
  || fail "the published authority file is not a certificate alone"
origin="https://127.0.0.1:$port"
curl -sf --cacert "$work/run/ca.pem" -o "$work/guide.webp" "$origin/ui_images/v1/doudou_guide.webp" \
  || fail "the installed server does not serve its installed pictures"
[ "$(head -c 4 "$work/guide.webp")" = RIFF ] || fail "the picture is not a WebP file"
status="$(curl -s --cacert "$work/run/ca.pem" -o /dev/null -w '%{http_code}' "$origin/api/v1/curriculum/lessons?volume=1")"
[ "$status" = 401 ] || fail "the API answered $status without a token"

echo "== the installed application against it, offscreen"
home="$work/home"
mkdir -p "$home" "$work/run-user"
chmod 700 "$work/run-user"
app=(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
  XDG_RUNTIME_DIR="$work/run-user" QT_QPA_PLATFORM=offscreen "$root/usr/bin/mingtu")
fingerprint="$(openssl x509 -noout -fingerprint -sha256 -in "$work/run/ca.pem" | sed 's/^.*=//')"
# Nobody at a terminal to confirm the new authority: refused, with its fingerprint shown.
code=0
"${app[@]}" --server "$origin" --ca "$work/run/ca.pem" </dev/null >"$work/refused.out" 2>"$work/refused.err" || code=$?
[ "$code" = 2 ] || { cat "$work/refused.err"; fail "a new authority without a terminal exited with $code, not 2"; }
grep -q -- "--trust" "$work/refused.err" && grep -qF "$fingerprint" "$work/refused.err" \
  || { cat "$work/refused.err"; fail "the refusal does not show the fingerprint and name --trust"; }
"${app[@]}" --server "$origin" --ca "$work/run/ca.pem" --trust </dev/null >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
sleep 6
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.err"; fail "the application stopped"; }
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
if grep -E 'qrc:/|\.qml:[0-9]+|QQmlApplicationEngine failed|module .* is not installed' "$work/app.err"; then
  fail "the installed application printed QML errors"
fi
imported=("$home"/data/mingtu/servers/*/ca.pem)
[ -f "${imported[0]}" ] || fail "the authority was not imported into the server's data place"
[ "$(stat -c %a "${imported[0]}")" = 644 ] || fail "the imported authority is not mode 644"
[ "$(openssl x509 -noout -fingerprint -sha256 -in "${imported[0]}" | sed 's/^.*=//')" = "$fingerprint" ] \
  || fail "the imported authority is not the server's"
echo "packages: all checks passed"
