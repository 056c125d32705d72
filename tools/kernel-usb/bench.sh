# The speed table in the guest (busybox ash, guest.sh sourced): orvane-cli read of the whole ROM
# beside the raw libusb loop (orvane_usb_bench) on the same gadget, one exchange at a time and
# with 2, 4 and 8 queued. Each round runs, for every N, a detect (the CLI's start-up: process,
# open, loopback and title read), orvane-cli read --queue N and the raw loop with N queued, one
# right after the other, so that the machine's drift falls on both alike. A pair's ratio takes the
# start-up off the CLI's time. The last rows give each N's median over the rounds: one round of a
# loaded machine moves a ratio by a tenth. Lines for the table start with "KUSB-TABLE ".
ROUNDS=5
ROM=8388608
rate() { awk "BEGIN { printf \"%.0f\", $ROM / 1024 / $1 }"; }
plug_in || { echo "KUSB: the programmer could not be plugged in"; FAILED=1; return; }
mkdir -p /tmp/b && cd /tmp/b
table() { echo "KUSB-TABLE $*"; }
cli_read() { orvane-cli read --queue $1 --size $ROM -o dump.vb > cli.out 2>&1; }
raw_read() {
  line=$(orvane_usb_bench $CART/rom.bin $1) ||
    { echo "KUSB: raw N=$1: $line"; FAILED=$((FAILED + 1)); }
  echo "  raw: $line" >&2
  echo "$line" | sed -n 's/.*kib_per_s=\([0-9]*\).*/\1/p'
}
# Warm-up, not counted: the first run of each program after the boot reads it from the initramfs
# and translates its code for the first time.
cli_read 1; raw_read 1 > /dev/null; rm -f dump.vb
table "| round | N | start-up (detect), s | orvane-cli read --queue N, KiB/s | without start-up | raw N, KiB/s | CLI without start-up / raw |"
table "|---|---|---|---|---|---|---|"
: > ratios
r=1
while [ $r -le $ROUNDS ]; do
  for q in 1 2 4 8; do
    T0=$(uptime_s); orvane-cli detect > /dev/null 2>&1; T1=$(uptime_s)
    startup=$(elapsed $T0 $T1)
    T0=$(uptime_s); cli_read $q; rc=$?; T1=$(uptime_s)
    cli_s=$(elapsed $T0 $T1)
    [ $rc = 0 ] && cmp -s dump.vb $CART/rom.bin ||
      { echo "KUSB: the CLI's read --queue $q failed"; FAILED=$((FAILED + 1)); }
    rm -f dump.vb
    kib=$(raw_read $q)
    net=$(awk "BEGIN { printf \"%.0f\", $ROM / 1024 / ($cli_s - $startup) }")
    ratio=$(awk "BEGIN { printf \"%.3f\", $net / $kib }")
    echo "$q $ratio $net $kib" >> ratios
    table "| $r | $q | $startup | $(rate $cli_s) | $net | $kib | $ratio |"
  done
  r=$((r + 1))
done
# Each N's median pair, by its ratio.
for q in 1 2 4 8; do
  set -- $(awk -v q=$q '$1 == q' ratios | sort -n -k2 | sed -n "$(((ROUNDS + 1) / 2))p")
  table "| median | $q | | | $3 | $4 | $2 |"
done
cd /
