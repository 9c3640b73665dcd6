# Sourced: where the i386 chroot of the emulated 32-bit Windows environment
# lives (made by setup.sh), shared by every checkout on the machine.
export TOLLIMER_I386_ROOT=${TOLLIMER_I386_ROOT:-/var/lib/tollimer/i386}
# Where the emulator taken from Debian's backports is kept (qemu.sh).
export TOLLIMER_QEMU_DIR=${TOLLIMER_QEMU_DIR:-/var/lib/tollimer/qemu}
