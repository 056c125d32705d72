# The cases in the guest (busybox ash, guest.sh sourced): orvane-cli against the gadget through
# the kernel's USB stack. Every check prints "PASS name" or "FAIL name".
ROM=8388608
MIB=1048576
mkdir -p /tmp/inputs
head -c 98304 /dev/urandom > /tmp/inputs/image.bin
head -c 8192 /dev/urandom > /tmp/inputs/sram.bin

# like_emulated NAME "FAULTS" STATUS TEXT ARGS...: the command through the kernel with the gadget
# under FAULTS, then through --emulate on a copy of the cartridge as it was: the same status
# (STATUS), log (holding TEXT) and stderr, the same files made, the same cartridge after it.
like_emulated() {
  name=$1 faults=$2 want_status=$3 want_text=$4; shift 4
  echo "== $name${faults:+ (--fault $faults)}"
  unplug
  rm -rf /tmp/u /tmp/e /tmp/e-cart
  cp -a $CART /tmp/e-cart
  mkdir -p /tmp/u /tmp/e
  cp /tmp/inputs/* /tmp/u/ && cp /tmp/inputs/* /tmp/e/
  plug_in $(for f in $faults; do echo --fault $f; done) || { check $name-plugged-in false; return; }
  usb_cli /tmp/u "$@"
  unplug
  emulated_cli /tmp/e /tmp/e-cart "$faults" "$@"
  [ "$want_status" = - ] || check $name-status [ "$RC" = "$want_status" ]
  [ -z "$want_text" ] || check $name-says has /tmp/u/out "$want_text"
  check $name-status-as-emulated [ "$RC" = "$EMULATED_RC" ]
  check $name-log-as-emulated [ "$(without_times /tmp/u/out)" = "$(without_times /tmp/e/out)" ]
  check $name-stderr-as-emulated cmp -s /tmp/u/err /tmp/e/err
  for f in dump.vb dump.ram dump.vb.partial dump.ram.partial; do
    if [ -e /tmp/u/$f ] || [ -e /tmp/e/$f ]; then
      check $name-$f-as-emulated same_file /tmp/u/$f /tmp/e/$f
    fi
  done
  check $name-cartridge-as-emulated same_file $CART/rom.bin /tmp/e-cart/rom.bin
  check $name-sram-as-emulated same_file $CART/sram.bin /tmp/e-cart/sram.bin
  plug_in
}

# Starts ACTION once the dump in DIR has some bytes, while orvane-cli runs in the foreground (a
# background job's SIGINT would be ignored).
dump_grown() { [ -n "$(find $1 -type f -name '*dump*' -size +256k)" ]; }
when_dump_grows() {
  dir=$1 action=$2
  ( wait_for 100 dump_grown $dir || echo "KUSB: the dump did not grow"
    eval "$action" ) &
  ACTOR=$!
}
prefix_of_rom() { [ -s "$1" ] && [ "$(head -c $(wc -c < "$1") $CART/rom.bin | sha256sum)" = "$(sha256sum < "$1")" ]; }

plug_in || { echo "KUSB: the programmer could not be plugged in"; FAILED=1; return; }
echo "KUSB: programmer enumerated at uptime $(uptime_s) s"

echo "== the device as the host sees it"
d=$(programmer_sysfs)
echo "  $d: $(cat $d/idVendor):$(cat $d/idProduct), $(cat $d/speed) Mb/s, \"$(cat $d/product)\""
check device-ids [ "$(cat $d/idVendor):$(cat $d/idProduct)" = 03eb:0004 ]
check device-full-speed [ "$(cat $d/speed)" = 12 ]
check device-vendor-interface [ "$(cat $d:1.0/bInterfaceClass)" = ff ]
for ep in 81 02; do
  check device-endpoint-$ep-bulk-64 [ "$(cat $d:1.0/ep_$ep/type):$(cat $d:1.0/ep_$ep/wMaxPacketSize)" = Bulk:0040 ]
done

like_emulated detect "" 0 "Orvane is present!" detect
like_emulated read-rom "" 0 "Read size $ROM is done." read --size $ROM -o dump.vb
echo "  8 MiB through the kernel: $SECONDS_TAKEN s"
check read-rom-sha256 [ "$(sha256sum < /tmp/u/dump.vb)" = "$(sha256sum < $CART/rom.bin)" ]
check read-rom-sha256-printed has /tmp/u/out "$(sha256sum < $CART/rom.bin | cut -d' ' -f1)"
like_emulated write-sram "" 0 "Verify" write --sram --verify sram.bin
check write-sram-in-cartridge cmp -s /tmp/inputs/sram.bin $CART/sram.bin
like_emulated read-sram "" 0 "Read size 8192 is done." read --sram --size 8192 -o dump.ram
check read-sram-bytes cmp -s /tmp/inputs/sram.bin /tmp/u/dump.ram
like_emulated write-rom "" 0 "Erasing is done." write --verify image.bin
check write-rom-in-cartridge [ "$(head -c 98304 $CART/rom.bin | sha256sum)" = "$(sha256sum < /tmp/inputs/image.bin)" ]
like_emulated erase-sram "" 0 "Erasing is done." erase --sram

echo "== the fault plan through the kernel"
like_emulated unplug-reading "unplug@100" 1 "the programmer is gone" read --size $MIB -o dump.vb
like_emulated unplug-writing "unplug@2" 1 "the programmer is gone" write --sram sram.bin
like_emulated timeout-reading "timeout@3" 1 "did not answer" read --size $MIB -o dump.vb
# A short read is tried again: once it is got over, every try short fails the read.
like_emulated short-read-retried "short-read@2" 0 "Retrying the block at 0x000800" read --size $MIB -o dump.vb
like_emulated short-read "short-read@2 short-read@3 short-read@4 short-read@5" 1 "cut short" \
  read --size $MIB -o dump.vb
like_emulated flip-reading "flip@7" 0 "Read size $MIB is done." read --size $MIB -o dump.vb
check flip-reading-differs [ "$(sha256sum < /tmp/u/dump.vb)" != "$(head -c $MIB $CART/rom.bin | sha256sum)" ]
like_emulated echo-corrupt "echo-corrupt" 1 "Orvane is not found!" detect
like_emulated erase-stuck "erase-stuck" 1 "did not finish" erase
# The chip still erases after the stuck run: an erase then ends when the chip's does, leaving the
# ROM erased and no erase recorded, whichever clock the last run kept.
like_emulated erase-after-stuck "" 0 "Erasing is done." erase
check erase-after-stuck-no-record [ ! -e $CART/erase-started ]
echo "== queued reads through the kernel"
# libusb's asynchronous transfers: the trial, the queue, and a failure handed to single reads.
like_emulated read-rom-queued "" 0 "Read size $MIB is done." read --queue 4 --size $MIB -o dump.vb
check read-rom-queued-bytes [ "$(sha256sum < /tmp/u/dump.vb)" = "$(head -c $MIB $CART/rom.bin | sha256sum)" ]
like_emulated unplug-reading-queued "unplug@100" 1 "the programmer is gone" \
  read --queue 4 --size $MIB -o dump.vb
like_emulated short-read-queued "short-read@40" 0 "Retrying the block at" \
  read --queue 4 --size $MIB -o dump.vb
# A fault word the plan gained after these cases were written: a ROM read under it, through the
# kernel and through --emulate, told (not counted) until it has a case of its own above.
COVERED="unplug@N timeout@N short-read@N flip@N echo-corrupt erase-stuck one-channel"
for form in $(orvane-gadget --list-faults); do
  case " $COVERED " in *" $form "*) continue ;; esac
  echo "KUSB-NOTE: the fault $form has no case of its own in the guest"
  spec=$(echo "$form" | sed -e 's/@N$/@3/' -e 's/@N:K$/@3:100/' -e 's/@N:T$/@3:1/' \
    -e 's/@ADDR$/@0x1234/')
  NOTE_ONLY=1 like_emulated "fault-$spec" "$spec" - "" read --size $MIB -o dump.vb
done
echo "== one channel only"
unplug
plug_in --fault one-channel
usb_cli /tmp/u detect
check one-channel-status [ "$RC" = 1 ]
check one-channel-says has /tmp/u/out "lacks a bulk IN or a bulk OUT endpoint"
unplug
plug_in

echo "== the cable pulled, the firmware killed, mid-read"
for how in cable-pulled firmware-killed; do
  rm -rf /tmp/u && mkdir -p /tmp/u
  case $how in
    cable-pulled) when_dump_grows /tmp/u 'echo "" > $G/UDC' ;;
    firmware-killed) when_dump_grows /tmp/u "kill -KILL $GADGET_PID" ;;
  esac
  usb_cli /tmp/u read --size $ROM -o dump.vb
  wait $ACTOR
  check $how-status [ "$RC" = 1 ]
  check $how-says-gone has /tmp/u/out "the programmer is gone"
  check $how-stderr-says-gone has /tmp/u/err "the programmer is gone"
  check $how-partial-kept prefix_of_rom /tmp/u/dump.vb.partial
  unplug
  usb_cli /tmp/u detect
  check $how-then-not-found has /tmp/u/out "Orvane is not found!"
  plug_in
  usb_cli /tmp/u detect
  check $how-plugged-in-again [ "$RC" = 0 ]
done

echo "== cancelled by SIGINT mid-read"
rm -rf /tmp/u && mkdir -p /tmp/u
when_dump_grows /tmp/u 'kill -INT $(pidof orvane-cli)'
usb_cli /tmp/u read --size $ROM -o dump.vb
wait $ACTOR
check cancel-status-130 [ "$RC" = 130 ]
check cancel-keeps-what-was-read prefix_of_rom /tmp/u/dump.vb
check cancel-kept-a-part [ "$(wc -c < /tmp/u/dump.vb)" -lt $ROM ]

echo "== an ordinary user, without the udev rule and with it"
su_cli() {  # su_cli ARGS...: usb_cli as the seat's user
  rm -rf /tmp/user && mkdir -p /tmp/user && chown user /tmp/user
  su user -c "cd /tmp/user && LD_PRELOAD=$PRELOAD ORVANE_VIRTUAL_TIME_FILE=$TIME_FILE orvane-cli $*" \
    > /tmp/user.out 2>&1
  RC=$?
  echo "\$ (as user) orvane-cli $* -> exit $RC"; sed 's/^/    /' /tmp/user.out
}
rm -f /etc/udev/rules.d/*
unplug && plug_in
ls -l "$(programmer_node)" | sed 's/^/  /'
su_cli detect
check no-rule-status [ "$RC" = 1 ]
check no-rule-says-permission has /tmp/user.out "No permission to use the programmer"
mkdir -p /etc/udev/rules.d && cp /kusb/60-orvane.rules /etc/udev/rules.d/
unplug && plug_in
ls -l "$(programmer_node)" | sed 's/^/  /'
su_cli detect
check rule-detect-status [ "$RC" = 0 ]
check rule-detect-present has /tmp/user.out "Orvane is present!"
su_cli read --size 65536 -o dump.vb
check rule-read-status [ "$RC" = 0 ]
check rule-read-bytes [ "$(sha256sum < /tmp/user/dump.vb)" = "$(head -c 65536 $CART/rom.bin | sha256sum)" ]

echo "KUSB-SUMMARY: $PASSED passed, $FAILED failed"
