"""Pillow reads APF faxes: Image.open("fax.apf") once kestrixfax is
imported. A frame a page (n_frames, is_animated, seek, tell), each in mode
"1" with its own size and info["dpi"]: (204, 196) fine, (204, 98) normal,
lines as stored.

As Pillow's TIFF plugin does with each frame's directory, opening and seek()
read the page they go to: here that is a decode, since a page's height is
known only from its lines. So a page that cannot be decoded fails at open
(page 1) or at seek, with kestrixfax.DamagedPageError (an OSError) naming
the file, the page and why; the image stays at the frame it was on.
"""

from PIL import Image, ImageFile

import kestrixfax

_SIGNATURE = b"APF10\x1a"


def _accept(prefix):
    return prefix[:len(_SIGNATURE)] == _SIGNATURE


class ApfImageFile(ImageFile.ImageFile):
    format = "APF"
    format_description = "APF fax"
    # The fax handle reads the file on its own (a duplicate descriptor or a
    # copy of the bytes): Pillow may close its file after opening.
    _close_exclusive_fp_after_loading = True

    def _open(self):
        name = self.filename if isinstance(self.filename, str) else None
        self._fax = kestrixfax.open(self.fp, name=name)
        self._frame = -1
        self._bitmap = None
        self._loaded_frame = None
        if len(self._fax) == 0:
            self._fax.close()
            raise kestrixfax.Error(f"{self._fax.name}: the fax has no pages")
        self._seek(0)

    @property
    def n_frames(self):
        return len(self._fax)

    @property
    def is_animated(self):
        return len(self._fax) > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._seek(frame)

    def _seek(self, frame):
        # Decoded before anything changes: a page that fails leaves the
        # image as it was.
        bitmap = self._fax[frame].decode()
        self._bitmap = bitmap
        self._frame = frame
        if isinstance(getattr(Image.Image, "mode", None), property):
            self._mode = "1"  # later Pillows keep it behind a property
        else:
            self.mode = "1"
        self._size = (bitmap.width, bitmap.height)
        self.info["dpi"] = (bitmap.x_dpi, bitmap.y_dpi)
        self.tile = []

    def tell(self):
        return self._frame

    def load(self):
        if self._loaded_frame != self._frame:
            bitmap = self._bitmap
            self.im = Image.core.new("1", self._size)
            # "1;I": a 1 bit is black, as the library packs them.
            self.frombytes(bitmap, "raw", ("1;I", bitmap.stride))
            self._loaded_frame = self._frame
        return Image.Image.load(self)

    def close(self):
        fax = getattr(self, "_fax", None)
        if fax is not None:
            fax.close()
        super().close()


Image.register_open(ApfImageFile.format, ApfImageFile, _accept)
Image.register_extension(ApfImageFile.format, ".apf")
Image.register_mime(ApfImageFile.format, "application/x-apf-fax")
