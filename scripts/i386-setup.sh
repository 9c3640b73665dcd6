#!/usr/bin/env bash
# Makes, once per machine, the environment that runs the 32-bit Windows
# programs: this kernel runs no 32-bit code, so qemu's user-mode emulation
# runs an i386 Debian chroot with its own i386 Wine. Nothing i386 goes onto
# the host system itself. Quick when everything is there.
#   qemu-i386-static registered for i386 programs (binfmt_misc, F flag: the
#     kernel keeps the emulator open, so it works inside the chroot);
#   the chroot, outside the checkout so that every clone shares it
#     ($TOLLIMER_I386_ROOT, default /var/lib/tollimer/i386);
#   in it Wine (with its preloader, which keeps the address ranges that
#     Windows programs need free: without it every Wine process spends
#     minutes under the emulation searching for them), the zh_CN.UTF-8 locale, the CJK fonts of the 64-bit prefix,
#     and the preloaded fix of the signal context (qemu-trapno.c).
# The first run takes about 17 minutes on a 2-core machine, most of it
# downloading and unpacking under the emulation.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/i386-root.sh"
root=$TOLLIMER_I386_ROOT
# Raise when the recipe below changes, so that existing chroots are brought up to it.
recipe=1
stamp=$root/.tollimer-recipe

step() {
  local name=$1
  shift
  echo "i386 set-up: $name ..."
  local start=$SECONDS
  "$@"
  echo "i386 set-up: $name took $((SECONDS - start)) s"
}

register_qemu() {
  [ -x /usr/bin/qemu-i386-static ] || { echo "qemu-user-static is missing (scripts/install-packages.sh)" >&2; exit 1; }
  [ -f /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  if [ ! -f /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    # 32-bit little-endian ELF executables and libraries for the 386.
    echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      > /proc/sys/fs/binfmt_misc/register
  fi
}

# The archive the host's own packages come from.
mirror() {
  local uri
  uri=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  echo "${uri:?no Debian archive in the host apt sources}"
}

make_root() {
  rm -rf "$root.partial"
  mkdir -p "$(dirname "$root")"
  debootstrap --arch=i386 --variant=minbase bookworm "$root.partial" "$(mirror)" > "$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
  mv "$root.partial" "$root"
}

install_wine() {
  "$here/i386-chroot.sh" sh -c '
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq &&
    apt-get install -y -qq --no-install-recommends \
      wine wine32 wine32-preloader libwine fonts-wqy-zenhei fonts-wqy-microhei locales gcc libc6-dev' \
    > "$root.apt.log" 2>&1 || { tail -20 "$root.apt.log" >&2; exit 1; }
}

make_locale() {
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' "$root/etc/locale.gen"
  grep -q '^zh_CN.UTF-8 UTF-8' "$root/etc/locale.gen" || echo 'zh_CN.UTF-8 UTF-8' >> "$root/etc/locale.gen"
  "$here/i386-chroot.sh" locale-gen >/dev/null
}

build_trap_fix() {
  rm -f "$root/etc/ld.so.preload"
  cp "$here/qemu-trapno.c" "$root/usr/local/lib/qemu-trapno.c"
  "$here/i386-chroot.sh" gcc -O2 -Wall -shared -fPIC -o /usr/local/lib/qemu-trapno.so /usr/local/lib/qemu-trapno.c -ldl
  # Every process of the chroot: Wine starts its helper processes itself.
  echo /usr/local/lib/qemu-trapno.so > "$root/etc/ld.so.preload"
}

register_qemu
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
  exit 0
fi
total=$SECONDS
echo "i386 set-up: making the emulated 32-bit environment in $root (about 17 minutes the first time)"
[ -d "$root" ] || step "debootstrap of an i386 Debian 12 (minbase)" make_root
step "Wine i386, fonts, locales and a compiler inside the chroot" install_wine
step "the zh_CN.UTF-8 locale" make_locale
step "the preloaded trap-number fix" build_trap_fix
echo "$recipe" > "$stamp"
echo "i386 set-up: done in $((SECONDS - total)) s"
