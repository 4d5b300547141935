#!/bin/sh
# Runs a GUI test program under a small window manager on the display that xvfb-run gave, as a
# user's desktop does: a click then focuses what it hits and windows get their frames. The window
# manager is ready before the program starts and is ended after it.
set -u
here=$(dirname "$0")
# The window manager runs its start-up command from another folder: the mark's path is absolute.
ready=$(mktemp -u "$(cd "${TMPDIR:-/tmp}" && pwd)/wm-ready.XXXXXX")
openbox --sm-disable --config-file "$here/openbox-rc.xml" --startup "touch $ready" >/dev/null 2>&1 &
wm=$!
tries=0
while [ ! -e "$ready" ] && [ $tries -lt 200 ]; do
  sleep 0.05
  tries=$((tries + 1))
done
if [ ! -e "$ready" ]; then
  echo "with-window-manager: the window manager did not start" >&2
  kill $wm 2>/dev/null
  exit 1
fi
rm -f "$ready"
"$@"
status=$?
kill $wm 2>/dev/null
wait $wm 2>/dev/null
exit $status
