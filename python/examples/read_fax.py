"""What a fax holds, page by page; page 1 as a PNG file and as an array.
    python3 read_fax.py fax.apf out"""
import sys

import kestrixfax

path, out = sys.argv[1], sys.argv[2]
with kestrixfax.open(path) as fax:
    print(f"{fax.name}: {len(fax)} pages, dated {fax.date or '-'}, from {fax.station_id.decode('latin-1') or '-'}")
    for page in fax:
        damage = page.damage  # the counts `kestrixfax info` shows
        print(f"page {page.number}: {page.resolution} dpi, {page.width} pixels, {page.layout}, "
              f"{damage.lines} lines, {damage.bad_codes} bad codes", damage.message or "")
    try:
        first = fax[0]
        first.to_pil().save(f"{out}-1.png")  # mode "1", with its dpi
        pixels = first.to_numpy()  # bool, True black, lines as stored
        print(f"page 1 is {pixels.mean():.1%} black")
    except kestrixfax.Error as e:  # "fax.apf: page 1 is damaged (its data ends early)"
        sys.exit(str(e))
