#!/usr/bin/python3
# An animated PNG as Python's PIL decodes it, for the tests: every frame
# whole, as its palette indices, concatenated into OUT; on standard output
# the size, the frame count, the loop count, the palette in hex and each
# frame's duration in milliseconds.
#   pil_frames.py FILE.png OUT
import sys

from PIL import Image

image = Image.open(sys.argv[1])
image.load()
durations = []
with open(sys.argv[2], "wb") as out:
    for n in range(getattr(image, "n_frames", 1)):
        image.seek(n)
        if image.mode != "P":
            sys.exit(f"frame {n + 1} decodes as {image.mode}, not as palette indices")
        out.write(image.tobytes())
        durations.append(repr(float(image.info.get("duration", 0))))
print(image.size[0], image.size[1], len(durations), image.info.get("loop", -1))
print(bytes(image.getpalette()).hex())
print(" ".join(durations))
