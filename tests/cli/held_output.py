#!/usr/bin/env python3
"""Runs a command with its stdout a pipe that is full before it starts, so the command blocks
at its first log line; sends it SIGNAL once it does, then reads what it wrote and exits with
its status (128 + the signal that ended it, as a shell gives).

Usage: held_output.py SIGNAL COMMAND...   (SIGNAL: a number)
The log lines it wrote go to stdout; its stderr is its own."""
import fcntl
import os
import subprocess
import sys
import time

signal = int(sys.argv[1])
read_end, write_end = os.pipe()
fcntl.fcntl(write_end, fcntl.F_SETFL, os.O_NONBLOCK)
filler = 0
try:
    while True:
        filler += os.write(write_end, b"\n" * 4096)
except BlockingIOError:
    pass
fcntl.fcntl(write_end, fcntl.F_SETFL, 0)
child = subprocess.Popen(sys.argv[2:], stdout=write_end)
os.close(write_end)

# Blocked in write(2) on the full pipe: the first field of /proc/PID/syscall is its number
# (1 on x86-64).
for _ in range(1000):
    with open(f"/proc/{child.pid}/syscall") as f:
        if f.read().split()[0] == "1":
            break
    time.sleep(0.01)
else:
    child.kill()
    sys.exit("held_output.py: the command never blocked writing its log")
child.send_signal(signal)

output = b""
while chunk := os.read(read_end, 65536):
    output += chunk
sys.stdout.write(output[filler:].decode(errors="replace"))
status = child.wait()
sys.exit(128 - status if status < 0 else status)
