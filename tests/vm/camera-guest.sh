#!/bin/busybox sh
# /init of the machine that has a phone on its USB bus (qemu's MTP device):
# tagablage-cli lists it, then files its photos twice into a folder in
# memory. Results go to the serial console as lines starting with "@":
#   @LIST <line of --list>
#   @RUN <n> <exit status> <counts>
#   @FILE <md5> <path below the destination>
#   @DONE

. /etc/guest-start.sh
modprobe xhci_pci || echo "@INFO modprobe xhci_pci failed"

# The phone shows once the USB bus has found it.
for _ in $(seq 100); do
  ls /dev/bus/usb/*/* 2>/dev/null | grep -qv '/001$' && break
  sleep 0.1
done

export HOME=/tmp
tagablage-cli --list 2>&1 | sed 's/^/@LIST /'
for n in 1 2; do
  tagablage-cli --verbose camera: /tmp/Fotos > /tmp/run.out 2>&1; sed "s|^|@OUT |" /tmp/run.out
  echo "@RUN $n $? $(tr -s '\n ' ' ' < /tmp/run.out)"
done
(cd /tmp/Fotos 2>/dev/null && find . -type f -exec md5sum {} + | sed 's|  \./| |; s/^/@FILE /')
echo "@DONE"
sync
poweroff -f
