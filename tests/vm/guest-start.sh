# Sourced first by each guest script (/init): the tools, the kernel's file
# systems, a /tmp in memory, and modprobe for the modules the kernel asks for.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /tmp && mount -t tmpfs tmp /tmp
# As a desktop session mounts drives: files 0644, folders 0755, so a
# read-only photo shows as 0444.
umask 022
# The kernel asks for further modules (ext4 for crc32c) through this path.
echo /bin/modprobe > /proc/sys/kernel/modprobe
