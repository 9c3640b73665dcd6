#!/usr/bin/env bash
# Installs what building and testing need from Debian's own packages, and
# nothing when everything is already there. Run as root on Debian 12.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3
  libgtest-dev googletest libbenchmark-dev
  libpng-dev libjpeg62-turbo-dev libstb-dev libmagickcore-6.q16-dev imagemagick
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  libz-mingw-w64-dev nasm dpkg-dev zip faketime python3-pefile python3-capstone
  wine64 fonts-wine debootstrap xvfb xauth xdotool x11-utils xclip fonts-wqy-zenhei fonts-wqy-microhei locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The mingw builds of libpng and libjpeg come from Debian's source packages,
# so apt needs a source list; it is derived from the machine's main archive entry.
src_list=/etc/apt/sources.list.d/tollimer-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  main=/etc/apt/sources.list.d/debian.sources
  if [ -f "$main" ]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" } NR == 1' "$main" | sed 's/^Types: deb$/Types: deb-src/' > "$src_list"
  else
    grep -E '^deb ' /etc/apt/sources.list | head -1 | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/tollimer-src.list
    src_list=/etc/apt/sources.list.d/tollimer-src.list
  fi
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

# Wine's ANSI code page follows the locale: the tests run under zh_CN (GBK).
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
