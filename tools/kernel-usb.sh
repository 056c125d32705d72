#!/usr/bin/env bash
# The emulated programmer as a real USB device in a QEMU guest: the unmodified orvane-cli reaches
# it through libusb, usbfs, usbcore and dummy_hcd, the gadget serves it through FunctionFS. The
# guest is built from Debian packages alone (the distribution's kernel and busybox-static, fetched
# with apt-get download and unpacked, never installed) and the programs of BUILD_DIR with the
# libraries they load; the cases run in it and their result comes back as the exit status.
#
# Usage: tools/kernel-usb.sh [--bench] BUILD_DIR
#   BUILD_DIR  a build without sanitizers (build/release): orvane-cli, orvane-gadget, the
#              virtual-clock preload library and, for --bench, orvane_usb_bench
#   --bench    the speed table instead of the cases (tools/bench.sh runs it)
# Environment: KUSB_CACHE (downloads and the guest's files, default build/kernel-usb),
#   KERNEL_PKG (default: the kernel linux-image-amd64 depends on), ACCEL (kvm, tcg, auto),
#   KUSB_TIMEOUT (seconds the guest may take, default 300).
# Exit status: 0 every check passed, or skipped where no guest can be booted ("kernel-usb:
# skipped: <why>"); 1 a check failed or the guest gave no result; 2 usage.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mode=cases
if [ "${1:-}" = --bench ]; then mode=bench; shift; fi
[ $# = 1 ] && [ -d "$1" ] || { sed -n '8,12p' "$0" >&2; exit 2; }
build=$(cd "$1" && pwd)
cache=${KUSB_CACHE:-$repo/build/kernel-usb}
started=$SECONDS
say() { echo "kernel-usb: $*" >&2; }
skip() { echo "kernel-usb: skipped: $*"; exit 0; }
fail() { echo "kernel-usb: $*"; exit 1; }

programs=("$build/cli/orvane-cli" "$build/gadget/orvane-gadget")
preload=$build/tests/usb/liborvane_virtual_clock_preload.so
[ $mode = bench ] && programs+=("$build/bench/orvane_usb_bench")
for program in "${programs[@]}" "$preload"; do
  [ -e "$program" ] || fail "$program is missing: build $build first"
done
if ldd "${programs[0]}" | grep -q libasan; then
  fail "$build is a sanitized build: give a build without sanitizers (build/release)"
fi

# QEMU and cpio: installed through the project's script when missing and possible.
if ! command -v qemu-system-x86_64 >/dev/null || ! command -v cpio >/dev/null; then
  "$repo/tools/install-deps.sh" qemu-system-x86 cpio >&2 ||
    skip "qemu-system-x86_64 or cpio is missing and cannot be installed here"
fi
accel=${ACCEL:-auto}
if [ "$accel" = auto ]; then
  # The PVM flavour of KVM boots no stock kernel (it hangs after the decompressor).
  if [ -r /dev/kvm ] && [ -w /dev/kvm ] && [ ! -d /sys/module/kvm_pvm ]; then accel=kvm; else accel=tcg; fi
fi
case $accel in
  kvm) accel_args=(-enable-kvm -cpu host) ;;
  tcg) accel_args=(-accel tcg,thread=multi -cpu "${KUSB_CPU:-qemu64}") ;;
  *) echo "ACCEL must be kvm, tcg or auto" >&2; exit 2 ;;
esac

# The kernel and busybox, kept in the cache: a second run downloads nothing.
mkdir -p "$cache/debs"
kernel_pkg=${KERNEL_PKG:-$(apt-cache depends linux-image-amd64 2>/dev/null |
                           awk '/Depends: linux-image-[0-9]/ { print $2; exit }')}
[ -n "$kernel_pkg" ] || skip "apt knows no linux-image-amd64 (run apt-get update)"
for pkg in "$kernel_pkg" busybox-static; do
  ls "$cache/debs/${pkg}_"*.deb >/dev/null 2>&1 ||
    (cd "$cache/debs" && apt-get download "$pkg" >&2) || skip "cannot download $pkg"
done
kernel_deb=$(ls "$cache/debs/${kernel_pkg}_"*.deb | head -1)
busybox_deb=$(ls "$cache/debs/busybox-static_"*.deb | head -1)
# The kernel image and the seven modules alone (the package unpacked holds ~400 MB).
modules=(drivers/usb/common/usb-common drivers/usb/core/usbcore drivers/usb/gadget/udc/udc-core
         fs/configfs/configfs drivers/usb/gadget/libcomposite
         drivers/usb/gadget/function/usb_f_fs drivers/usb/gadget/udc/dummy_hcd)
kernel=$cache/kernel
if [ ! -e "$kernel/.from" ] || [ "$(cat "$kernel/.from")" != "$kernel_deb" ]; then
  rm -rf "$kernel" && mkdir -p "$kernel"
  dpkg-deb --fsys-tarfile "$kernel_deb" |
    tar -x -C "$kernel" --wildcards './boot/vmlinuz-*' \
      $(for m in "${modules[@]}"; do echo "*/${m##*/}.ko*"; done)
  echo "$kernel_deb" > "$kernel/.from"
fi
kver=$(ls "$kernel/lib/modules")
vmlinuz=$kernel/boot/vmlinuz-$kver

# The initramfs: busybox, the modules, the programs and every library they load.
root=$cache/root
rm -rf "$root" && mkdir -p "$root"/{bin,usr/bin,usr/lib/orvane,lib/modules,etc/udev/rules.d,kusb,proc,sys,dev,tmp}
dpkg-deb --fsys-tarfile "$busybox_deb" | tar -x -O ./bin/busybox > "$root/bin/busybox"
chmod +x "$root/bin/busybox"
printf 'root:x:0:0::/tmp:/bin/sh\nuser:x:1000:1000::/tmp:/bin/sh\n' > "$root/etc/passwd"
printf 'root:x:0:\nuser:x:1000:\n' > "$root/etc/group"
for m in "${modules[@]}"; do
  found=$(find "$kernel/lib/modules/$kver/kernel" -path "*/$m.ko*" | head -1)
  [ -n "$found" ] || fail "$kernel_pkg has no module $m"
  case $found in
    *.xz) xz -dc "$found" > "$root/lib/modules/${m##*/}.ko" ;;
    *.zst) zstd -qdc "$found" > "$root/lib/modules/${m##*/}.ko" ;;
    *) cp "$found" "$root/lib/modules/${m##*/}.ko" ;;
  esac
done
cp "${programs[@]}" "$root/usr/bin/"
cp "$preload" "$root/usr/lib/orvane/"
cp "$repo/tools/kernel-usb/"{guest.sh,cases.sh,bench.sh,hotplug} "$repo/packaging/60-orvane.rules" "$root/kusb/"
cp "$repo/tools/kernel-usb/init" "$root/init"
for lib in $(ldd "${programs[@]}" "$preload" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }
                                                  $1 ~ /^\// && $1 !~ /:$/ { print $1 }' | sort -u); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$cache/initrd.gz"
say "kernel $kver, initramfs $(du -h "$cache/initrd.gz" | cut -f1), booting with $accel"

# Boot. The console is kept in the cache; the guest's lines are shown as they come.
console=$cache/console.log
boot_started=$SECONDS
timeout "${KUSB_TIMEOUT:-300}" qemu-system-x86_64 "${accel_args[@]}" -smp "${KUSB_SMP:-2}" -m 1024 \
    -nographic -no-reboot -nic none -kernel "$vmlinuz" -initrd "$cache/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 kusb.mode=$mode" </dev/null 2>&1 |
  sed -u -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1bc//g' -e 's/\r$//' | tee "$console" || true
status=$(grep -o 'KUSB-STATUS=[0-9]*' "$console" | tail -1 | cut -d= -f2 || true)
summary=$(grep -o 'KUSB-SUMMARY: .*' "$console" | tail -1 | cut -d' ' -f2- || true)
took="the guest ran $((SECONDS - boot_started)) s, $((SECONDS - started)) s in all"
case $status in
  0) echo "kernel-usb: ${summary:-done}; $took" ;;
  '') fail "the guest gave no result ($took; console in $console)" ;;
  *) fail "${summary:-$status checks failed}; $took (console in $console)" ;;
esac
