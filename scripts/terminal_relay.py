#!/usr/bin/env python3
"""Runs flag on a pseudo-terminal of its own and counts the frames it writes.

Usage: terminal_relay.py SECONDS COLUMNS ROWS WIDTH HEIGHT [FLAG ARGUMENT...]

The terminal tells flag its size in cells and pixels as given (0 0 0 0: the
size of the terminal this runs in). With standard output a terminal, what flag
writes goes on to it, so that terminal's own speed counts; else it is only
read. After SECONDS a key ends the run, and one line gives the frames, the
seconds from the first to the last, the bytes per frame and the processor
time flag took per frame, its start-up included, and the bytes per frame of
the first twelve, the loop's first time round.
"""
import fcntl, os, pty, select, struct, sys, termios, time

seconds, columns, rows, width, height = (float(sys.argv[1]), *map(int, sys.argv[2:6]))
if columns == 0:
    rows, columns, width, height = struct.unpack("4H", fcntl.ioctl(1, termios.TIOCGWINSZ, bytes(8)))
relay = os.isatty(1)
pid, master = pty.fork()
if pid == 0:
    os.execvp(sys.argv[6], sys.argv[6:])
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("4H", rows, columns, width, height))
frame_end = b"\x1b[?2026l"
loop = 12
frames, total, tail, first, last, first_loop_total = 0, 0, b"", None, None, None
end = time.monotonic() + seconds
typed = False
while True:
    if not typed and time.monotonic() >= end:
        os.write(master, b"q")
        typed = True
    ready, _, _ = select.select([master], [], [], 0.05)
    if not ready:
        continue
    try:
        chunk = os.read(master, 1 << 20)
    except OSError:
        break
    if not chunk:
        break
    if relay:
        os.write(1, chunk)
    seen = tail + chunk
    ends = seen.count(frame_end)
    if not typed:
        if first_loop_total is None and frames + ends >= loop:
            at = -1
            for _ in range(loop - frames):
                at = seen.find(frame_end, at + 1)
            first_loop_total = total - len(tail) + at + len(frame_end)
        total += len(chunk)
        if ends:
            last = time.monotonic()
            first = first or last
            frames += ends
    tail = seen[-len(frame_end) + 1:]
_, _, usage = os.wait4(pid, 0)
span = (last - first) if frames > 1 else 0
cpu = (usage.ru_utime + usage.ru_stime) * 1000 / max(frames, 1)
print(f"{frames} frames in {span:.2f} s: {frames / span if span else 0:.1f} a second, "
      f"{total // max(frames, 1)} bytes a frame, {cpu:.2f} ms of CPU a frame"
      + (f", {first_loop_total // loop} bytes a frame the first {loop}" if first_loop_total else ""),
      file=sys.stderr if relay else sys.stdout)
