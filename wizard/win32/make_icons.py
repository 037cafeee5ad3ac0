#!/usr/bin/env python3
"""Turns the wizard's SVG images into Windows icon files for the resource compiler.

make_icons.py RESOURCES OUT FRAMES: renders each image with rsvg-convert at the icon sizes and
writes OUT/<name>.ico with 32-bit (alpha) bitmap entries, which every Windows and Wine read; the busy
indicator becomes one icon per frame of its turn (progress0.ico ... progress<FRAMES - 1>.ico).
"""
import pathlib
import struct
import subprocess
import sys
import zlib

ICON_SIZES = {"orvane": (16, 24, 32, 48, 64), "home": (24, 32, 48), "settings": (24, 32, 48)}
# The application's icon is the home image: the wizard's own picture of a register set up in place.
SOURCES = {"orvane": "home", "home": "home", "settings": "settings"}
PROGRESS_SIZES = (32, 48, 64)


def render(svg_text, size):
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png"],
                         input=svg_text.encode(), capture_output=True, check=True).stdout
    return decode_png(png)


def decode_png(data):
    """RGBA rows of an 8-bit RGBA PNG, as rsvg-convert writes them."""
    pos = 8
    width = height = 0
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 6:
                raise SystemExit(f"unexpected PNG format: depth {depth}, colour type {colour}")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = prev[i]
            corner = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + pred) & 0xFF
        rows.append(bytes(row))
        prev = row
    return width, height, rows


# Below this opacity a pixel counts as background in the icon's mask.
MASK_OPACITY = 128


def and_mask(width, rows):
    """The icon's 1-bit transparency mask, bottom row first: a set bit where the image is background.

    Windows blends a 32-bit icon by its alpha, but draws it greyed (a disabled button) and on
    displays of fewer colours from this mask alone: all clear, the whole square would be drawn.
    """
    stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x in range(width):
            if row[x * 4 + 3] < MASK_OPACITY:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return bytes(mask)


def icon_entry(width, height, rows):
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for x in range(width):
            r, g, b, a = row[x * 4:x * 4 + 4]
            pixels += bytes((b, g, r, a))
    return header + bytes(pixels) + and_mask(width, rows)


def write_icon(path, images):
    entries = [icon_entry(*image) for image in images]
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for (width, height, _), entry in zip(images, entries):
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(entry), offset)
        offset += len(entry)
    path.write_bytes(out + b"".join(entries))


def rotated(svg_text, degrees, centre):
    start = svg_text.index(">", svg_text.index("<svg")) + 1
    end = svg_text.rindex("</svg>")
    return (svg_text[:start] + f'<g transform="rotate({degrees} {centre} {centre})">' + svg_text[start:end] +
            "</g>" + svg_text[end:])


def main():
    resources, out, frames = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), int(sys.argv[3])
    out.mkdir(parents=True, exist_ok=True)
    for name, sizes in ICON_SIZES.items():
        svg = (resources / f"{SOURCES[name]}.svg").read_text()
        write_icon(out / f"{name}.ico", [render(svg, size) for size in sizes])
    progress = (resources / "progress.svg").read_text()
    for frame in range(frames):
        svg = rotated(progress, frame * 360 // frames, 16)
        write_icon(out / f"progress{frame}.ico", [render(svg, size) for size in PROGRESS_SIZES])


if __name__ == "__main__":
    main()
