#!/usr/bin/env bash
# Runs a command in an i386 chroot (see setup.sh: Debian 12's, or the one
# that $TOLLIMER_I386_SUITE names, root.sh) under qemu's emulation, in a
# mount namespace of its own: /proc, /dev, the X servers' sockets and this
# checkout (at the same path, so that the build tree's
# paths mean the same inside) are bound in, and go away with the command.
# The network is the host's, so loopback servers on the host are reachable.
# The command runs in the current folder when the chroot sees it (as it does
# the checkout), otherwise in /.
#   scripts/emulation/chroot.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/root.sh"
root=$(i386_root "$TOLLIMER_I386_SUITE")
checkout=$(cd "$here/../.." && pwd -P)
mkdir -p "$root$checkout" "$root/tmp/.X11-unix"
# A crashing helper of Wine would otherwise leave a core file of the emulator.
ulimit -c 0
exec unshare --mount --propagation private sh -c '
  root=$1 checkout=$2
  shift 2
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  [ ! -d /tmp/.X11-unix ] || mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  mount --bind "$checkout" "$root$checkout"
  # Into the chroot, staying in the current folder where it is seen there.
  wd=$PWD
  [ -d "$root$wd" ] || wd=/
  exec unshare --root="$root" --wd="$wd" "$@"' sh "$root" "$checkout" "$@"
