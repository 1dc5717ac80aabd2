#!/usr/bin/env bash
# Proves that quorvane builds and passes every test on Debian 13 (FLINT 3.x,
# which contains Arb, Antic and Calcium; GCC 14; Python 3.13): makes a Debian
# 13 root with debootstrap the first time, copies this working tree into it
# and runs `make test` there, as CI runs it on a fresh machine.
#
#   sudo scripts/debian13-check.sh [root folder]   (default /var/tmp/quorvane-debian13)
#
# JOBS, when set, is handed to make (the number of parallel compiles).
#
# Needs root, debootstrap and a Debian package mirror: the one this machine's
# apt already uses (its sources under /etc/apt, deb822 or one-line format), or
# DEBIAN_MIRROR to pick another; pip inside the root reaches PyPI. Not part of CI: it takes a few
# minutes for the root and then as long as `make test`. The root is kept for
# the next run; delete it with the script's unmounts done (they are undone on
# exit).
set -euo pipefail
cd "$(dirname "$0")/.."
src="$(pwd)"
root="$(realpath -m "${1:-/var/tmp/quorvane-debian13}")"

# The Debian archive this machine's apt reads: the first enabled source whose
# URI ends in /debian (not the security archive), in either source format.
machine_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      /^[[:space:]]*$/ { if (uri != "" && enabled) { print uri; uri = ""; exit } uri = ""; enabled = 1; next }
      /^[[:space:]]*#/ { next }
      tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
      tolower($1) == "uris:" { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { uri = $i; break } }
      END { if (uri != "" && enabled) print uri }
    ' enabled=1 "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '
      $1 == "deb" {
        for (i = 2; i <= NF; i++) {
          if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; continue }
          if ($i ~ /\/debian\/?$/) print $i
          break
        }
      }
    ' "$f"
  done
}
mirror="${DEBIAN_MIRROR:-$(machine_mirror | head -n 1)}"
mirror="${mirror%/}"
if [ -z "$mirror" ]; then
  echo "debian13-check: no Debian archive found in /etc/apt/sources.list or /etc/apt/sources.list.d;" \
    "set DEBIAN_MIRROR to one" >&2
  exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "debian13-check: run as root (debootstrap and chroot need it)" >&2
  exit 1
fi
if [ ! -x "$root/usr/bin/apt-get" ]; then
  command -v debootstrap >/dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y -qq debootstrap
  echo "== debootstrap trixie into $root"
  debootstrap --variant=minbase trixie "$root" "$mirror"
fi

mounted=()
mount_into() {  # mount_into <type-or-bind> <source> <target below root>
  local target="$root$3"
  mkdir -p "$target"
  if ! mountpoint -q "$target"; then
    if [ "$1" = bind ]; then mount --bind "$2" "$target"; else mount -t "$1" "$2" "$target"; fi
    mounted=("$target" "${mounted[@]}")
  fi
}
cleanup() {
  for m in "${mounted[@]}"; do umount "$m" || umount -l "$m" || true; done
}
trap cleanup EXIT
mount_into proc proc /proc
mount_into bind /dev /dev
mount_into bind /dev/pts /dev/pts
mount_into bind /sys /sys
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Certificate authorities this machine trusts beyond Debian's (a proxy's, say)
# are trusted inside the root too; pip is told to use the system's bundle.
mkdir -p "$root/usr/local/share/ca-certificates"
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi

# A clean copy of the tree: tracked files and new ones git does not ignore.
work=/root/quorvane
rm -rf "$root$work"
mkdir -p "$root$work"
git -C "$src" ls-files -z --cached --others --exclude-standard |
  tar -C "$src" --null --no-recursion -T - -cf - | tar -xf - -C "$root$work"

echo "== make test in Debian $(cat "$root/etc/debian_version")"
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive PIP_CERT=/etc/ssl/certs/ca-certificates.crt bash -euo pipefail -c "
    apt-get update -qq
    apt-get install -y -qq make ca-certificates >/dev/null
    update-ca-certificates >/dev/null
    cd $work
    start=\$(date +%s)
    make test ${JOBS:+JOBS=$JOBS}
    echo \"== make test passed in \$((\$(date +%s) - start)) s\"
    g++ --version | head -n 1
    .venv/bin/python --version
    grep -m1 '#define FLINT_VERSION' /usr/include/flint/flint.h
    dpkg-query -W libflint-dev
  "
