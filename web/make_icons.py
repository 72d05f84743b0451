#!/usr/bin/env python3
"""Draws the home-screen icons of the web build: a bomb with a lit fuse on the game's night blue.

    python3 web/make_icons.py OUT_DIR   (writes icon-192.png and icon-512.png)
"""
import math
import struct
import sys
import zlib


def png(width, height, pixels):
    rows = b"".join(b"\0" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def coverage(distance):
    """Anti-aliased inside-ness for a signed distance in pixels."""
    return min(max(0.5 - distance, 0.0), 1.0)


def icon(size):
    pixels = bytearray(size * size * 4)
    s = size / 512.0
    cx, cy, radius = 256 * s, 290 * s, 150 * s
    for y in range(size):
        for x in range(size):
            colour = [27, 42, 58]  # background, full bleed for maskable icons
            def blend(rgb, alpha):
                for i in range(3):
                    colour[i] = colour[i] * (1 - alpha) + rgb[i] * alpha
            # fuse cap, then the bomb body with a highlight
            blend((90, 96, 104), coverage(max(abs(x - cx) - 34 * s, abs(y - (cy - radius - 8 * s)) - 26 * s)))
            d = math.hypot(x - cx, y - cy) - radius
            light = max(0.0, 1.0 - math.hypot(x - (cx - 55 * s), y - (cy - 55 * s)) / (radius * 1.1))
            blend((40 + 90 * light, 44 + 92 * light, 52 + 96 * light), coverage(d))
            # fuse: a quarter arc up and to the right
            fx, fy = cx + 60 * s, cy - radius - 40 * s
            fd = abs(math.hypot(x - fx, y - (fy + 70 * s)) - 70 * s) - 9 * s
            if x > fx - 70 * s and y < fy + 70 * s and x < fx + 2 * s:
                blend((200, 170, 120), coverage(fd))
            # spark
            sx, sy = fx, fy
            spark = math.hypot(x - sx, y - sy)
            angle = math.atan2(y - sy, x - sx)
            blend((255, 190, 60), coverage(spark - (38 + 14 * math.cos(angle * 8)) * s))
            blend((255, 244, 200), coverage(spark - 16 * s))
            at = (y * size + x) * 4
            pixels[at:at + 4] = bytes((int(colour[0]), int(colour[1]), int(colour[2]), 255))
    return png(size, size, pixels)


def main():
    out = sys.argv[1]
    for size in (192, 512):
        with open(f"{out}/icon-{size}.png", "wb") as f:
            f.write(icon(size))


if __name__ == "__main__":
    main()
