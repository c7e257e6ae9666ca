#!/usr/bin/env bash
# Runs a command with an X display: the user's own when there is one, otherwise
# a private Xvfb server (OpenGL through Mesa's software renderer).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
export LIBGL_ALWAYS_SOFTWARE=1
# Nobody can answer a message box on a private display: the game logs it instead.
export VELDRUNE_NO_MESSAGE_BOXES=1
exec xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX +render -noreset" "$@"
