#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command over a real ALSA sequencer: boots this Debian release's kernel in a small QEMU
# machine with the sequencer modules loaded (and snd-virmidi, whose card ports look like a USB
# controller's), with this machine's file system shared into it read-only under a writable layer
# that is thrown away, and runs the command there as it would run here (same working folder,
# same environment, as the same user). Its standard output and error come back as they are
# written; the exit status is the command's.
#
# Usage: tools/with-alsa-vm.sh COMMAND [ARG...]
#
# The kernel package is fetched once with `apt-get download` (not installed) and kept, with the
# files made from it, in ${XDG_CACHE_HOME:-~/.cache}/tovrel/alsa-vm. Settings:
#   TOVREL_VM_CPUS (default 2), TOVREL_VM_MEM (MB, default 1536),
#   TOVREL_VM_TIMEOUT (seconds; the machine is stopped after that, status 124; default none),
#   TOVREL_VM_VIRMIDI (card ports of snd-virmidi, 0-4, default 1: every port counts towards the
#   devices a detection accepts).
# Inside, /tmp and everything else written goes to the writable layer and is gone afterwards.
set -uo pipefail

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

say() { echo "with-alsa-vm: $*" >&2; }
fail() { say "$*"; exit 125; }

for tool in qemu-system-x86_64 busybox cpio gzip dpkg-deb apt-get; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
# The initramfs needs a busybox that runs without libraries (package busybox-static).
busybox_bin=$(command -v busybox)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tovrel/alsa-vm
mkdir -p "$cache" || fail "cannot make $cache"

# --- The kernel: the one linux-image-amd64 names in this release's package lists. ---
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n1
}
pkg=$(kernel_package)
if [ -z "$pkg" ] && [ "$(id -u)" -eq 0 ]; then
  apt-get update -q >/dev/null 2>&1
  pkg=$(kernel_package)
fi
if [ -z "$pkg" ]; then
  # No package lists: use a kernel fetched earlier, if any.
  pkg=$(ls -1 "$cache" 2>/dev/null | grep '^linux-image-' | sort -V | tail -n1)
  [ -n "$pkg" ] || fail "the package lists do not name a kernel (run apt-get update)"
fi
kdir=$cache/$pkg

# Sequencer first, then what shares this machine's files; the kernel package has no modules.dep,
# so the machine retries the ones that failed until a round loads nothing more.
modules=(
  soundcore snd snd-timer snd-seq-device snd-seq snd-seq-dummy snd-rawmidi snd-seq-midi-event
  snd-seq-virmidi snd-virmidi
  virtio virtio_ring virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci
  netfs fscache 9pnet 9pnet_virtio 9p overlay
)

prepare_kernel() {
  local work deb
  work=$(mktemp -d "$cache/.unpack.XXXXXX") || return 1
  (
    cd "$work" || exit 1
    # As root apt hands the download to its sandbox user, who cannot write here.
    apt-get download -q -o APT::Sandbox::User=root "$pkg" >/dev/null 2>"$work/apt.log" ||
      { cat "$work/apt.log" >&2; exit 1; }
    deb=$(ls -1 ./*.deb | head -n1)
    mkdir unpacked && dpkg-deb -x "$deb" unpacked || exit 1
    mkdir -p "$kdir.new/modules"
    cp unpacked/boot/vmlinuz-* "$kdir.new/vmlinuz" || exit 1
    local name found
    for name in "${modules[@]}"; do
      found=$(find unpacked/lib/modules unpacked/usr/lib/modules -type f \
        \( -name "$name.ko" -o -name "$name.ko.*" -o -name "${name//-/_}.ko" -o -name "${name//-/_}.ko.*" \) \
        2>/dev/null | head -n1)
      [ -n "$found" ] || continue  # built into this kernel, or gone from it
      case "$found" in
        *.ko.xz) xz -dc "$found" >"$kdir.new/modules/$name.ko" ;;
        *.ko.zst) zstd -qdc "$found" >"$kdir.new/modules/$name.ko" ;;
        *.ko.gz) gzip -dc "$found" >"$kdir.new/modules/$name.ko" ;;
        *) cp "$found" "$kdir.new/modules/$name.ko" ;;
      esac || exit 1
    done
    [ -f "$kdir.new/modules/snd-seq.ko" ] || { echo "no sequencer module in $pkg" >&2; exit 1; }
    cp "$deb" "$kdir.new/"
  )
  local rc=$?
  rm -rf "$work"
  if [ $rc -ne 0 ]; then rm -rf "$kdir.new"; return 1; fi
  rm -rf "$kdir" && mv "$kdir.new" "$kdir"
  # Kernels of earlier point releases are not needed any more.
  find "$cache" -mindepth 1 -maxdepth 1 -name 'linux-image-*' ! -name "$pkg" -exec rm -rf {} +
}

if [ ! -f "$kdir/vmlinuz" ]; then
  say "fetching $pkg (once; kept in $cache)"
  prepare_kernel || fail "could not fetch and unpack $pkg"
fi

# --- The initramfs: busybox, the modules and the init below; made again when either changes. ---
read -r -d '' init_script <<'INIT'
#!/bin/sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# The kernel hands "tovrel_virmidi=N" of its command line to init as a variable.
echo "midi_devs=${tovrel_virmidi:-1}" >/modules/snd-virmidi.args
for m in $(cat /modules.list); do
  [ -f /modules/$m.ko ] && { [ "$m" != snd-virmidi ] || [ "${tovrel_virmidi:-1}" != 0 ]; } && echo $m
done >/pending
while [ -s /pending ]; do
  : >/failed
  for m in $(cat /pending); do
    insmod /modules/$m.ko $(cat /modules/$m.args 2>/dev/null) 2>/dev/null || echo $m >>/failed
  done
  cmp -s /pending /failed && break
  mv /failed /pending
done
fail() { echo "with-alsa-vm: $*"; echo 125 >/job/status 2>/dev/null; poweroff -f; }
mkdir -p /job /host /rw /root
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 job /job || fail "no job share"
[ -e /dev/snd/seq ] || fail "no ALSA sequencer (modules not loaded: $(cat /pending))"
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose hostroot /host ||
  fail "no share of the host's files"
mount -t tmpfs -o mode=0755 rw /rw
mkdir -p /rw/upper /rw/work
mount -t overlay -o lowerdir=/host,upperdir=/rw/upper,workdir=/rw/work overlay /root ||
  fail "no overlay"
for d in dev proc sys; do mount --move /$d /root/$d; done
mkdir -p /root/dev/pts /root/dev/shm /root/.alsa-vm-job
mount -t devpts devpts /root/dev/pts
mount -t tmpfs -o mode=1777 shm /root/dev/shm
mount -t tmpfs -o mode=0755 run /root/run
mount --move /job /root/.alsa-vm-job
ip link set lo up 2>/dev/null
hostname "$(cat /root/.alsa-vm-job/hostname)"
chroot /root /bin/bash /.alsa-vm-job/run
echo $? >/root/.alsa-vm-job/status
sync
poweroff -f
INIT
init_hash=$( { cat "$0" "$busybox_bin" "$kdir"/modules/*.ko; } |
  sha256sum | cut -c1-16)
initrd=$kdir/initrd-$init_hash.gz
if [ ! -f "$initrd" ]; then
  staging=$(mktemp -d "$cache/.initrd.XXXXXX") || fail "cannot make a temporary folder"
  (
    cd "$staging" || exit 1
    mkdir -p bin dev proc sys modules
    cp "$busybox_bin" bin/busybox && ln -s busybox bin/sh
    printf '%s\n' "$init_script" >init && chmod 755 init
    printf '%s\n' "${modules[@]}" >modules.list
    cp "$kdir"/modules/*.ko modules/
    find . | cpio -o -H newc --quiet | gzip -1 >"$initrd.tmp"
  ) && mv "$initrd.tmp" "$initrd"
  rm -rf "$staging" "$initrd.tmp"
  [ -f "$initrd" ] || fail "could not make the initramfs"
  find "$kdir" -maxdepth 1 -name 'initrd-*.gz' ! -name "$(basename "$initrd")" -delete
fi

# --- The job: the command, its folder, its environment; the machine writes the results here. ---
job=$(mktemp -d "${TMPDIR:-/tmp}/alsa-vm.XXXXXX") || fail "cannot make a temporary folder"
qemu_pid=""
tails=()
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
  for t in "${tails[@]}"; do kill "$t" 2>/dev/null; wait "$t" 2>/dev/null; done
  rm -rf "$job"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
chmod 755 "$job"
: >"$job/stdout"
: >"$job/stderr"
cat /proc/sys/kernel/hostname >"$job/hostname"
(
  # Over ALSA, nothing of a JACK server outside the machine applies.
  unset JACK_DEFAULT_SERVER DISPLAY WAYLAND_DISPLAY XAUTHORITY
  export TOVREL_MIDI_API=alsa JACK_NO_START_SERVER=1
  export -p
) >"$job/env"
{
  echo '. /.alsa-vm-job/env'
  printf 'cd %q || exit 125\n' "$PWD"
  printf 'exec'
  printf ' %q' "$@"
  printf ' >/.alsa-vm-job/stdout 2>/.alsa-vm-job/stderr </dev/null\n'
} >"$job/run"
if [ "$(id -u)" -ne 0 ]; then
  # The same user as here (the machine itself runs as root).
  printf 'exec setpriv --reuid=%s --regid=%s --init-groups /bin/bash /.alsa-vm-job/run-user\n' \
    "$(id -u)" "$(id -g)" >"$job/run.root"
  mv "$job/run" "$job/run-user" && mv "$job/run.root" "$job/run"
fi

tail -q -n +1 -f "$job/stdout" &
tails+=($!)
tail -q -n +1 -f "$job/stderr" >&2 &
tails+=($!)

start=$(date +%s)
# KVM where it works. Some machines offer /dev/kvm whose guests never run (nested virtualisation
# that the host does not allow): a kernel booted there says nothing and never ends. The kernel is
# booted once without a root file system, which under working KVM panics and powers off within
# a second or two; the verdict is kept for the rest of this boot of the machine.
kvm_works() {
  local verdict=$cache/kvm-$(cat /proc/sys/kernel/random/boot_id 2>/dev/null || echo unknown)
  if [ ! -f "$verdict" ]; then
    rm -f "$cache"/kvm-*
    if timeout 20 qemu-system-x86_64 -machine pc,accel=kvm -cpu max -smp 1 -m 256 \
        -display none -no-reboot -nodefaults -serial stdio -monitor none \
        -kernel "$kdir/vmlinuz" -append "console=ttyS0 panic=-1" </dev/null 2>&1 |
        grep -aq "Linux version"; then
      echo yes >"$verdict"
    else
      echo no >"$verdict"
    fi
  fi
  [ "$(cat "$verdict")" = yes ]
}
accel=tcg
[ -w /dev/kvm ] && kvm_works && accel=kvm
[ -n "${TOVREL_VM_VERBOSE:-}" ] && say "processor: $accel"
timeout_cmd=()
[ -n "${TOVREL_VM_TIMEOUT:-}" ] && timeout_cmd=(timeout -s TERM "$TOVREL_VM_TIMEOUT")
"${timeout_cmd[@]}" qemu-system-x86_64 -machine pc,accel=$accel -cpu max \
  -smp "${TOVREL_VM_CPUS:-2}" -m "${TOVREL_VM_MEM:-1536}" \
  -display none -no-reboot -nodefaults -serial stdio -monitor none \
  -kernel "$kdir/vmlinuz" -initrd "$initrd" \
  -append "console=ttyS0 quiet loglevel=1 panic=-1 rdinit=/init tovrel_virmidi=${TOVREL_VM_VIRMIDI:-1}" \
  -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
  -virtfs "local,path=$job,mount_tag=job,security_model=none,multidevs=remap" \
  </dev/null >"$job/console" 2>&1 &
qemu_pid=$!
wait "$qemu_pid"
qemu_status=$?
qemu_pid=""
# Let the tails print what is left.
sleep 0.3
for t in "${tails[@]}"; do kill "$t" 2>/dev/null; wait "$t" 2>/dev/null; done
tails=()

if [ -s "$job/status" ]; then
  status=$(cat "$job/status")
  [ -n "${TOVREL_VM_VERBOSE:-}" ] && say "the machine ran $(($(date +%s) - start)) s, status $status"
  [ "$status" = 125 ] && grep -a "with-alsa-vm:" "$job/console" >&2
  exit "$status"
fi
if [ "$qemu_status" = 124 ]; then
  say "stopped after ${TOVREL_VM_TIMEOUT} s"
  exit 124
fi
say "the machine ended without the command's status (qemu status $qemu_status); its console:"
tail -n 40 "$job/console" >&2
exit 125
