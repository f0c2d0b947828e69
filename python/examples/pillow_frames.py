"""Pillow opens a fax once kestrixfax is imported: a frame a page.
    python3 pillow_frames.py fax.apf out"""
import sys

from PIL import Image, ImageSequence

import kestrixfax  # noqa: F401  (registers the plugin)

path, out = sys.argv[1], sys.argv[2]
with Image.open(path) as image:
    print(image.format, image.n_frames, "pages")
    try:
        for frame in ImageSequence.Iterator(image):
            print(frame.tell() + 1, frame.size, frame.info["dpi"])
            thumb = frame.convert("L")
            thumb.thumbnail((256, 256))
            thumb.save(f"{out}-{frame.tell() + 1}.png")
    except kestrixfax.Error as e:  # a damaged page: its number and why
        sys.exit(str(e))
