# Sourced by the scripts that boot the test machine.
# vm_kernel: the newest installed kernel whose image can be read and whose
# modules are there (Debian's linux-image-amd64); nothing when there is none.
vm_kernel() {
  local v found=""
  for v in $(ls /lib/modules 2>/dev/null | sort -V); do
    [ -r "/boot/vmlinuz-$v" ] && found=$v
  done
  echo "$found"
}
# vm_kernel_with MODULE: "ROOT VERSION" of a kernel that scripts/setup
# unpacked beside the system's (Debian's bookworm-backports one, whose
# image is ROOT/boot/vmlinuz-VERSION) and that has MODULE; nothing when
# there is none.
vm_kernel_with() {
  local root v found=""
  for root in /var/cache/tagablage/vm-kernels/*; do
    v=${root##*/}
    [ -r "$root/boot/vmlinuz-$v" ] && modprobe -d "$root" -S "$v" --show-depends "$1" >/dev/null 2>&1 && found="$root $v"
  done
  echo "$found"
}
# vm_require "TOOLS" "MODULES": what booting the test machine needs; calls
# the caller's skip for the first thing missing, else sets kver to the
# kernel to boot.
vm_require() {
  local tool module
  for tool in $1; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (./scripts/setup installs it)"
  done
  kver=$(vm_kernel)
  [ -n "$kver" ] || skip "no readable kernel in /boot with modules in /lib/modules (install linux-image-amd64)"
  for module in $2; do
    modprobe -S "$kver" --show-depends "$module" >/dev/null 2>&1 || skip "kernel $kver has no module $module"
  done
  if ldd "$(command -v busybox)" >/dev/null 2>&1; then skip "busybox is not static (install busybox-static)"; fi
}
