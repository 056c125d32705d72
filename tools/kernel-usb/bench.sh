# The speed table in the guest (busybox ash, guest.sh sourced): orvane-cli read of the whole ROM
# beside the raw libusb loop (orvane_usb_bench) on the same gadget, sequential and with 2, 4
# and 8 exchanges queued, in rounds. Lines for the table start with "KUSB-TABLE ".
ROUNDS=3
ROM=8388608
rate() { awk "BEGIN { printf \"%.0f\", $ROM / 1024 / $1 }"; }
plug_in || { echo "KUSB: the programmer could not be plugged in"; FAILED=1; return; }
mkdir -p /tmp/b && cd /tmp/b
table() { echo "KUSB-TABLE $*"; }
table "| round | orvane-cli read, KiB/s | start-up (detect), s | raw N=1 | raw N=2 | raw N=4 | raw N=8 | CLI / raw N=1 | CLI without start-up / raw N=1 |"
table "|---|---|---|---|---|---|---|---|---|"
r=1
while [ $r -le $ROUNDS ]; do
  T0=$(uptime_s); orvane-cli detect > /dev/null 2>&1; T1=$(uptime_s)
  startup=$(elapsed $T0 $T1)
  T0=$(uptime_s); orvane-cli read --size $ROM -o dump.vb > cli.out 2>&1; rc=$?; T1=$(uptime_s)
  cli_s=$(elapsed $T0 $T1)
  [ $rc = 0 ] && cmp -s dump.vb $CART/rom.bin || { echo "KUSB: the CLI's read failed"; FAILED=$((FAILED + 1)); }
  row="| $r | $(rate $cli_s) | $startup"
  for q in 1 2 4 8; do
    line=$(orvane_usb_bench $CART/rom.bin $q) || { echo "KUSB: raw N=$q: $line"; FAILED=$((FAILED + 1)); }
    echo "  raw: $line"
    kib=$(echo "$line" | sed -n 's/.*kib_per_s=\([0-9]*\).*/\1/p')
    [ $q = 1 ] && raw1=$kib
    row="$row | $kib"
  done
  row="$row | $(awk "BEGIN { printf \"%.3f\", $(rate $cli_s) / $raw1 }")"
  row="$row | $(awk "BEGIN { printf \"%.3f\", $ROM / 1024 / ($cli_s - $startup) / $raw1 }") |"
  table "$row"
  rm -f dump.vb
  r=$((r + 1))
done
# orvane-cli --queue N beside the raw loop with N exchanges queued, in the same rounds: each
# ratio takes the command's start-up (a detect's time) off its own figure.
table ""
table "| round | N | orvane-cli read --queue N, KiB/s | raw N, KiB/s | CLI without start-up / raw N |"
table "|---|---|---|---|---|"
r=1
while [ $r -le $ROUNDS ]; do
  T0=$(uptime_s); orvane-cli detect > /dev/null 2>&1; T1=$(uptime_s)
  startup=$(elapsed $T0 $T1)
  for q in 1 2 4 8; do
    T0=$(uptime_s); orvane-cli read --queue $q --size $ROM -o dump.vb > cli.out 2>&1; rc=$?
    T1=$(uptime_s)
    cli_s=$(elapsed $T0 $T1)
    [ $rc = 0 ] && cmp -s dump.vb $CART/rom.bin ||
      { echo "KUSB: the CLI's read --queue $q failed"; FAILED=$((FAILED + 1)); }
    line=$(orvane_usb_bench $CART/rom.bin $q) || { echo "KUSB: raw N=$q: $line"; FAILED=$((FAILED + 1)); }
    kib=$(echo "$line" | sed -n 's/.*kib_per_s=\([0-9]*\).*/\1/p')
    table "| $r | $q | $(rate $cli_s) | $kib | $(awk "BEGIN { printf \"%.3f\", $ROM / 1024 / ($cli_s - $startup) / $kib }") |"
    rm -f dump.vb
  done
  r=$((r + 1))
done
cd /
