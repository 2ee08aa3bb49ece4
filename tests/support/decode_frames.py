#!/usr/bin/python3
# Decodes every frame of a picture file with Pillow, a decoder apart from the
# program's encoders: a first line "WIDTH HEIGHT FRAMES LOOP DURATION,..."
# (LOOP -1 where the file names none, durations in milliseconds), then each
# frame as shown, composited over the ones before, in 8-bit RGBA.
import sys

from PIL import Image, ImageSequence

with Image.open(sys.argv[1]) as picture:
    frames, durations = [], []
    for frame in ImageSequence.Iterator(picture):
        frames.append(frame.convert("RGBA").tobytes())
        durations.append(str(frame.info.get("duration", 0)))  # known once the frame is loaded
    loop = picture.info.get("loop", -1)
    header = "%d %d %d %d %s\n" % (picture.width, picture.height, len(frames), loop, ",".join(durations))
    sys.stdout.buffer.write(header.encode() + b"".join(frames))
