# Shell functions of the kernel USB guest (busybox ash), sourced by /init: the USB stack, the
# configfs gadget, plugging the emulated programmer in and out, and running orvane-cli.
G=/sys/kernel/config/usb_gadget/orvane
FFS=/dev/ffs-orvane
UDC=dummy_udc.0
CART=/cart                        # the gadget's cartridge folder
GADGET_LOG=/tmp/gadget.log
TIME_FILE=/tmp/virtual-time       # the virtual time orvane-cli and the gadget share
PRELOAD=/usr/lib/orvane/liborvane_virtual_clock_preload.so
FAILED=0 PASSED=0

uptime_s() { cut -d' ' -f1 /proc/uptime; }   # seconds, 10 ms steps (busybox date has no %N)
elapsed() { awk "BEGIN { printf \"%.2f\", $2 - $1 }"; }

load_usb_stack() {
  for m in usb-common usbcore udc-core configfs libcomposite usb_f_fs; do
    insmod /lib/modules/$m.ko || return 1
  done
  # One virtual host controller wired to one virtual device controller; the device side
  # offers full speed alone, as the programmer does.
  insmod /lib/modules/dummy_hcd.ko is_high_speed=0 is_super_speed=0 || return 1
  # This kernel has no uevent helper: busybox's uevent runs the hotplug script on each uevent.
  uevent /kusb/hotplug &
  head -c 16 /dev/zero > $TIME_FILE && chmod 666 $TIME_FILE
}

make_gadget() {
  mount -t configfs none /sys/kernel/config || return 1
  mkdir -p $G/strings/0x409 $G/configs/c.1/strings/0x409 $G/functions/ffs.orvane || return 1
  echo 0x03eb > $G/idVendor
  echo 0x0004 > $G/idProduct
  echo 0x0110 > $G/bcdUSB
  echo full-speed > $G/max_speed
  echo Orvane > $G/strings/0x409/manufacturer
  echo "Orvane cartridge programmer (emulated)" > $G/strings/0x409/product
  echo KUSB0001 > $G/strings/0x409/serialnumber
  echo orvane > $G/configs/c.1/strings/0x409/configuration
  echo 100 > $G/configs/c.1/MaxPower
  ln -s $G/functions/ffs.orvane $G/configs/c.1/ || return 1
  mkdir -p $FFS && mount -t functionfs orvane $FFS
}

# The programmer's device folder in sysfs (/sys/bus/usb/devices/1-1), or nothing.
programmer_sysfs() {
  for d in /sys/bus/usb/devices/*; do
    [ "$(cat $d/idVendor 2>/dev/null):$(cat $d/idProduct 2>/dev/null)" = 03eb:0004 ] && echo $d
  done
}

programmer_node() {
  d=$(programmer_sysfs)
  [ -n "$d" ] && printf '/dev/bus/usb/%03d/%03d\n' $(cat $d/busnum) $(cat $d/devnum)
}

wait_for() {  # wait_for TENTHS_OF_A_SECOND COMMAND...
  n=$1; shift
  i=0
  until "$@"; do
    i=$((i + 1)); [ $i -gt $((n * 10)) ] && return 1
    usleep 10000
  done
}

enumerated() { d=$(programmer_sysfs); [ -n "$d" ] && [ -e "$d:1.0" ] && [ -e "$(programmer_node)" ] &&
               [ -e /tmp/hotplug-done-$(printf %03d $(cat $d/devnum)) ]; }
one_channel_enumerated() { d=$(programmer_sysfs); [ -n "$d" ] && [ -e "$(programmer_node)" ]; }
gone() { [ -z "$(programmer_sysfs)" ]; }

# plug_in [GADGET OPTIONS...]: start the gadget, bind it once its descriptors are written, wait
# until the host has configured it and the hotplug helper has seen its node.
plug_in() {
  rm -f /tmp/gadget.ready /tmp/hotplug-done-*
  orvane-gadget --cartridge $CART --time-file $TIME_FILE --ready /tmp/gadget.ready "$@" $FFS \
    2>>$GADGET_LOG &
  GADGET_PID=$!
  wait_for 5 [ -e /tmp/gadget.ready ] || { echo "KUSB: the gadget did not start"; return 1; }
  echo $UDC > $G/UDC || return 1
  case " $* " in
    *" one-channel "*) wait_for 10 one_channel_enumerated ;;
    *) wait_for 10 enumerated ;;
  esac || { echo "KUSB: the programmer did not enumerate"; return 1; }
}

# Takes the programmer off the bus, whatever state a case left the gadget in.
unplug() {
  echo "" > $G/UDC 2>/dev/null
  if [ -n "$GADGET_PID" ]; then
    kill -CONT $GADGET_PID 2>/dev/null
    kill $GADGET_PID 2>/dev/null
    wait $GADGET_PID 2>/dev/null
  fi
  GADGET_PID=
  wait_for 5 gone
}

check() {  # check NAME COMMAND...: the command's status decides; with NOTE_ONLY set, only told
  check_name=$1; shift
  if [ -n "$NOTE_ONLY" ]; then
    if "$@"; then echo "KUSB-NOTE: $check_name holds"; else echo "KUSB-NOTE: $check_name does not hold"; fi
  elif "$@"; then echo "PASS $check_name"; PASSED=$((PASSED + 1))
  else echo "FAIL $check_name"; FAILED=$((FAILED + 1)); fi
}

# usb_cli DIR ARGS...: orvane-cli, unmodified, against the gadget through the kernel, in DIR,
# under the virtual-clock preload: its waits move the time the gadget's programmer runs on.
# Output in DIR/out and DIR/err, the status in RC, the wall-clock time in SECONDS_TAKEN.
usb_cli() {
  dir=$1; shift
  mkdir -p $dir
  T0=$(uptime_s)
  (cd $dir && XDG_DATA_HOME=$dir/data LD_PRELOAD=$PRELOAD ORVANE_VIRTUAL_TIME_FILE=$TIME_FILE orvane-cli "$@" \
     > $dir/out 2> $dir/err)
  RC=$?
  SECONDS_TAKEN=$(elapsed $T0 $(uptime_s))
  echo "\$ orvane-cli $* -> exit $RC in $SECONDS_TAKEN s"
  sed 's/^/    /' $dir/out $dir/err
}

# emulated_cli DIR CARTRIDGE FAULTS ARGS...: the same command through --emulate on a copy of the
# cartridge, on the virtual clock; FAULTS is a space-separated list of --fault words.
emulated_cli() {
  dir=$1 cartridge=$2 faults=$3; shift 3
  mkdir -p $dir
  set -- $(for f in $faults; do echo --fault $f; done) "$@"
  (cd $dir && XDG_DATA_HOME=$dir/data orvane-cli --emulate $cartridge --virtual-clock "$@" \
     > $dir/out 2> $dir/err)
  EMULATED_RC=$?
}

# The log without what differs between two runs of the same command: the times, and where each
# run's own data folder keeps its backup.
without_times() {
  sed -e 's/^\(Time: \|Time is \).*/\1<time>/' -e 's/^\(SRAM\|ROM\) backup: .*/\1 backup: <path>/' "$1"
}
has() { grep -qF -- "$2" "$1"; }
same_file() { [ -e "$1" ] && [ -e "$2" ] && cmp -s "$1" "$2"; }
