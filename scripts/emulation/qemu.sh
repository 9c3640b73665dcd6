#!/usr/bin/env bash
# The emulator of the 32-bit environment: qemu-i386 of the qemu 10.0 series,
# the static binary of the qemu-user package of Debian's bookworm-backports,
# taken out of the package into $TOLLIMER_QEMU_DIR/<version>/ without
# installing anything on the host (apt runs with lists, cache and package
# state of its own there, and the host's apt sources stay as they are), and
# registered for i386 programs.
#
# The registration (binfmt_misc entry "qemu-i386", flag F: the kernel keeps
# the emulator open, so it works inside the chroot) is host-wide: every
# 32-bit Linux program on this machine then runs under this qemu. It is made
# only where it is missing or names another emulator.
#
# The tests were made for the 10.0 series: another series fails here, so
# that nothing changes what they test silently. A point release that the
# archive has moved on to (backports keeps only its latest) is taken.
#   scripts/emulation/qemu.sh        prints the version in use
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/root.sh"
source "$here/archive.sh"
series=10.0
dir=$TOLLIMER_QEMU_DIR

# The newest extracted emulator of the series, if any.
installed() {
  local found
  found=$(ls -d "$dir"/"$series".*/qemu-i386 2>/dev/null | sort -V | tail -1)
  [ -n "$found" ] && [ -x "$found" ] && echo "$found"
}

fetch() {
  local apt=$dir/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(debian_archive) bookworm-backports main" \
    > "$apt/sources.list"
  local options=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
                 -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Dir::State::status=/dev/null
                 -o APT::Sandbox::User=root -qq)
  apt-get "${options[@]}" update
  local version
  version=$(apt-cache "${options[@]}" policy qemu-user | sed -n 's/^ *Candidate: *//p')
  echo "qemu: bookworm-backports offers qemu-user $version"
  # 1:10.0.2+ds-2+deb13u1~bpo12+1 is qemu 10.0.2.
  local upstream=${version#*:}
  upstream=${upstream%%[+~-]*}
  case $upstream in
    "$series".*) ;;
    *) echo "qemu: the archive offers qemu $upstream, not of the $series series that the 32-bit tests were made for;" \
         "check the tests under it and change the series in $0" >&2
       exit 1 ;;
  esac
  local work=$dir/$upstream.partial
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get "${options[@]}" download "qemu-user=$version")
  dpkg-deb --fsys-tarfile "$work"/qemu-user_*.deb | tar -x -C "$work" ./usr/bin/qemu-i386
  mv "$work/usr/bin/qemu-i386" "$work/qemu-i386"
  rm -rf "$work/usr" "$work"/*.deb "$apt/cache/archives"/*.deb
  rm -rf "$dir/$upstream"
  mv "$work" "$dir/$upstream"
}

# 32-bit little-endian ELF executables and libraries for the 386.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

register() {
  local emulator=$1 entry=/proc/sys/fs/binfmt_misc/qemu-i386
  [ -f /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  if [ -f "$entry" ]; then
    if grep -qx enabled "$entry" && grep -qx "interpreter $emulator" "$entry" && grep -q '^flags: .*F' "$entry"; then
      return
    fi
    echo "qemu: replacing the registration for i386 programs ($(sed -n 's/^interpreter //p' "$entry"))"
    echo -1 > "$entry"
  fi
  echo ":qemu-i386:M::$magic:$mask:$emulator:F" > /proc/sys/fs/binfmt_misc/register
  echo "qemu: registered $emulator for i386 programs on this machine (binfmt_misc, host-wide)"
}

mkdir -p "$dir"
# One fetch at a time: the set-ups of two chroots may start together.
exec 8> "$dir.lock"
flock 8
emulator=$(installed) || { fetch; emulator=$(installed); }
register "$emulator"
"$emulator" --version | head -1
