#!/usr/bin/env bash
# Makes, once per machine, the environments that run the 32-bit Windows
# programs: this kernel runs no 32-bit code, so qemu's user-mode emulation
# (qemu.sh: qemu 10.0 from Debian's backports, registered host-wide) runs an
# i386 Debian chroot with its own i386 Wine. One chroot per Debian release
# named (root.sh): bookworm (Debian 12, Wine 8.0) unless others are named,
# trixie (Debian 13, Wine 10.0). Nothing i386 and nothing of another Debian
# release goes onto the host system itself. Quick when everything is there.
#   each chroot, outside the checkout so that every clone shares it
#     (/var/lib/tollimer/i386 and /var/lib/tollimer/i386-trixie by default);
#   in it Wine (with its preloader, which keeps the address ranges that
#     Windows programs need free: without it every Wine process spends
#     minutes under the emulation searching for them), the zh_CN.UTF-8
#     locale, the CJK fonts of the 64-bit prefix, and the preloaded fix of
#     the signal context (qemu-trapno.c).
# One set-up of a chroot at a time: a second one waits for the first. The
# package versions of a chroot are listed when it is made, and kept beside
# it in <root>.packages. The first run takes some minutes, most of it
# unpacking under the emulation (docs/testing.md, How long it takes).
#   scripts/emulation/setup.sh [bookworm] [trixie]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/root.sh"
source "$here/archive.sh"
# Raise when the recipe below changes, so that existing chroots are brought up to it.
recipe=2

step() {
  local name=$1
  shift
  echo "$label: $name ..."
  local start=$SECONDS
  "$@"
  echo "$label: $name took $((SECONDS - start)) s"
}

# Mount points at or under a folder, deepest first.
mounts_under() {
  awk -v top="$1" '{ gsub(/\\040/, " ", $5) } $5 == top || index($5, top "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r
}

# What an interrupted debootstrap left behind. It mounts /proc and /sys in
# its target and unmounts them as it ends; killed, it leaves them there, and
# a plain rm -rf would go through them into the host's /proc and /sys.
remove_partial() {
  local partial=$1 point
  [ -e "$partial" ] || return 0
  for point in $(mounts_under "$partial"); do
    umount "$point" 2>/dev/null || umount -l "$point"
  done
  if [ -n "$(mounts_under "$partial")" ]; then
    echo "$label: $partial still has mounts under it; not removing it" >&2
    exit 1
  fi
  # --one-file-system: never into anything mounted there after the check.
  rm -rf --one-file-system "$partial"
}

# From the host's own Debian archive (the mirror serves every release).
make_root() {
  remove_partial "$root.partial"
  mkdir -p "$(dirname "$root")"
  local archive
  archive=$(debian_archive)
  echo "$label: from $archive"
  debootstrap --arch=i386 --variant=minbase "$suite" "$root.partial" "$archive" > "$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
  mv "$root.partial" "$root"
}

install_wine() {
  "$here/chroot.sh" sh -c '
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq &&
    apt-get install -y -qq --no-install-recommends \
      wine wine32 wine32-preloader libwine fonts-wqy-zenhei fonts-wqy-microhei locales gcc libc6-dev' \
    > "$root.apt.log" 2>&1 || { tail -20 "$root.apt.log" >&2; exit 1; }
}

make_locale() {
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' "$root/etc/locale.gen"
  grep -q '^zh_CN.UTF-8 UTF-8' "$root/etc/locale.gen" || echo 'zh_CN.UTF-8 UTF-8' >> "$root/etc/locale.gen"
  "$here/chroot.sh" locale-gen >/dev/null
}

build_trap_fix() {
  rm -f "$root/etc/ld.so.preload"
  cp "$here/qemu-trapno.c" "$root/usr/local/lib/qemu-trapno.c"
  "$here/chroot.sh" gcc -O2 -Wall -shared -fPIC -o /usr/local/lib/qemu-trapno.so /usr/local/lib/qemu-trapno.c -ldl
  # Every process of the chroot: Wine starts its helper processes itself.
  echo /usr/local/lib/qemu-trapno.so > "$root/etc/ld.so.preload"
}

list_packages() {
  "$here/chroot.sh" dpkg-query -W -f '${Package} ${Version} ${Architecture}\n' > "$root.packages"
  echo "$label: the chroot's packages ($(wc -l < "$root.packages")):"
  sed 's/^/  /' "$root.packages"
}

# set_up SUITE: makes that release's chroot unless it is there, under a lock
# of its own. Debian 12's lock keeps the name that older checkouts take.
set_up() {
  suite=$1
  root=$(i386_root "$suite")
  label="i386 set-up, $(i386_wine "$suite")"
  export TOLLIMER_I386_SUITE=$suite
  local stamp=$root/.tollimer-recipe lock
  lock=$(dirname "$root")/.setup$([ "$suite" = bookworm ] || echo "-$suite").lock
  mkdir -p "$(dirname "$root")"
  exec 9> "$lock"
  if ! flock -n 9; then
    echo "$label: another set-up of this chroot is running; waiting for it"
    flock 9
  fi
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    echo "$label: $(grep -E '^(wine|libc6) ' "$root.packages" | tr '\n' ' ')(all in $root.packages)"
    exec 9>&-
    return
  fi
  local total=$SECONDS
  echo "$label: making the emulated 32-bit environment in $root (some minutes, the first time)"
  [ -d "$root" ] || step "debootstrap of an i386 Debian $suite (minbase)" make_root
  step "Wine i386, fonts, locales and a compiler inside the chroot" install_wine
  step "the zh_CN.UTF-8 locale" make_locale
  step "the preloaded trap-number fix" build_trap_fix
  list_packages
  echo "$recipe" > "$stamp"
  echo "$label: done in $((SECONDS - total)) s"
  exec 9>&-
}

"$here/qemu.sh" | sed 's/^/i386 set-up: /'
for suite in "${@:-bookworm}"; do
  set_up "$suite"
done
