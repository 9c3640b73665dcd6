# Sourced: where the i386 roots of the emulated 32-bit Windows environment
# live (made by setup.sh), shared by every checkout on the machine. There is
# one root per Debian release, each with that release's own Wine:
#   bookworm  Debian 12, Wine 8.0   $TOLLIMER_I386_ROOT, default /var/lib/tollimer/i386
#   trixie    Debian 13, Wine 10.0  $TOLLIMER_I386_TRIXIE_ROOT, default /var/lib/tollimer/i386-trixie
# $TOLLIMER_I386_SUITE picks the root that chroot.sh runs in (bookworm unless set).
export TOLLIMER_I386_ROOT=${TOLLIMER_I386_ROOT:-/var/lib/tollimer/i386}
export TOLLIMER_I386_TRIXIE_ROOT=${TOLLIMER_I386_TRIXIE_ROOT:-/var/lib/tollimer/i386-trixie}
export TOLLIMER_I386_SUITE=${TOLLIMER_I386_SUITE:-bookworm}
# Where the emulator taken from Debian's backports is kept (qemu.sh).
export TOLLIMER_QEMU_DIR=${TOLLIMER_QEMU_DIR:-/var/lib/tollimer/qemu}

# i386_root SUITE: the path of that release's root.
i386_root() {
  case $1 in
    bookworm) echo "$TOLLIMER_I386_ROOT" ;;
    trixie) echo "$TOLLIMER_I386_TRIXIE_ROOT" ;;
    *) echo "no i386 root for the Debian release \"$1\" (bookworm or trixie)" >&2; return 1 ;;
  esac
}

# i386_wine SUITE: the Wine that the release brings, as the docs name it.
i386_wine() {
  case $1 in
    bookworm) echo "Wine 8.0 (Debian 12)" ;;
    trixie) echo "Wine 10.0 (Debian 13)" ;;
  esac
}
