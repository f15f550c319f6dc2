#!/usr/bin/env bash
# Message boxes of every kind over the runner's game window on a private X server: OK
# alone, OK with each icon, Yes/No, OK/Cancel and Yes/No/Cancel, each closed
# by its focused button, by its second button, by Esc and by the window's
# close box, give the answers of box_kinds.bash's table, and none trips a
# toolkit assertion.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/box_kinds.bash"

check_box_kinds runner
