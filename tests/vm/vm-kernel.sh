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
