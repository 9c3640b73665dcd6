# Sourced: where the i386 chroot of the emulated 32-bit Windows environment
# lives (made by i386-setup.sh), shared by every checkout on the machine.
export TOLLIMER_I386_ROOT=${TOLLIMER_I386_ROOT:-/var/lib/tollimer/i386}
