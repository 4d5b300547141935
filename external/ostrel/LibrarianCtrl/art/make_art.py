#!/usr/bin/env python3
"""Draws the librarian's small pictures and writes them as XPM and PNG data for the program.

Run from this folder: python3 make_art.py. Writes LibrarianArtData.inc here and the toolbar icons
into GUI/. Every picture is drawn here from simple shapes; none is taken from anywhere else.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GUI = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "GUI"))


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[None] * w for _ in range(h)]  # None = transparent

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i / n
            y = y0 + (y1 - y0) * i / n
            for dx in range(width):
                for dy in range(width):
                    self.put(int(round(x)) + dx, int(round(y)) + dy, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r, c, thickness=1.0):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r - thickness <= d <= r:
                    self.put(x, y, c)

    def polygon(self, pts, c):
        for y in range(self.h):
            for x in range(self.w):
                px, py = x + 0.5, y + 0.5
                inside = False
                j = len(pts) - 1
                for i in range(len(pts)):
                    xi, yi = pts[i]
                    xj, yj = pts[j]
                    if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                        inside = not inside
                    j = i
                if inside:
                    self.put(x, y, c)


def page(w, h, body, edge):
    """A page with a folded corner."""
    cv = Canvas(w, h)
    m = max(1, w // 16)
    fold = w // 4
    x0, x1, y0, y1 = m * 2, w - m * 2 - 1, m, h - m - 1
    cv.polygon([(x0, y0), (x1 - fold + 1, y0), (x1 + 1, y0 + fold), (x1 + 1, y1 + 1), (x0, y1 + 1)], body)
    cv.line(x0, y0, x1 - fold, y0, edge)
    cv.line(x0, y0, x0, y1, edge)
    cv.line(x0, y1, x1, y1, edge)
    cv.line(x1, y0 + fold, x1, y1, edge)
    cv.line(x1 - fold, y0, x1, y0 + fold, edge)
    cv.polygon([(x1 - fold + 1, y0), (x1 - fold + 1, y0 + fold), (x1 + 1, y0 + fold)], "#F4C8C8" if body != "#FFFFFF" else "#DDDDDD")
    return cv, (x0, y0, x1, y1)


RED, DARKRED, WHITE, BLACK = "#D23C3C", "#7A1010", "#FFFFFF", "#000000"


def speaker(cv, box, c):
    x0, y0, x1, y1 = box
    w = x1 - x0
    cx, cy = x0 + w * 0.35, (y0 + y1) / 2 + 1
    s = w / 8
    cv.rect(int(cx - s), int(cy - s), int(cx), int(cy + s), c)
    cv.polygon([(cx, cy - s), (cx + 2 * s, cy - 2.5 * s), (cx + 2 * s, cy + 2.5 * s), (cx, cy + s)], c)
    for k in (1, 2):
        r = 2 * s + k * 1.6 * s
        for a in range(-40, 41, 4):
            t = math.radians(a)
            cv.put(int(cx + r * math.cos(t)), int(cy + r * math.sin(t)), c)


def keys(cv, box):
    x0, y0, x1, y1 = box
    top, bottom = y0 + (y1 - y0) // 3, y1 - (y1 - y0) // 5
    cv.rect(x0 + 2, top, x1 - 2, bottom, WHITE)
    n = 5
    step = (x1 - x0 - 4) / n
    for i in range(n + 1):
        cv.line(int(x0 + 2 + i * step), top, int(x0 + 2 + i * step), bottom, BLACK)
    for i in (1, 2, 4):
        bx = int(x0 + 2 + i * step - step / 4)
        cv.rect(bx, top, bx + max(1, int(step / 2)), top + (bottom - top) * 3 // 5, BLACK)
    cv.frame(x0 + 2, top, x1 - 2, bottom, BLACK)


def wave(cv, box):
    x0, y0, x1, y1 = box
    cy = (y0 + y1) / 2 + 1
    amp = (y1 - y0) / 4
    prev = None
    for x in range(x0 + 2, x1 - 1):
        t = (x - x0) / (x1 - x0)
        y = cy - amp * math.sin(t * 4 * math.pi) * (1 - 0.6 * t)
        if prev:
            cv.line(prev[0], prev[1], x, int(round(y)), WHITE)
        prev = (x, int(round(y)))


def label(cv, box, c):
    """A small label band at the page's foot (the file type's tag)."""
    x0, y0, x1, y1 = box
    h = max(2, (y1 - y0) // 6)
    cv.rect(x0 + 1, y1 - h, x1 - 1, y1 - 1, c)


def triangle(size):
    cv = Canvas(size, size)
    m = size / 16
    pts = [(size / 2, m), (size - m, size - m * 2), (m, size - m * 2)]
    cv.polygon(pts, "#B85C00")
    inner = [(size / 2, m * 3.2), (size - m * 2.6, size - m * 3), (m * 2.6, size - m * 3)]
    cv.polygon(inner, "#FFA020")
    cx = size / 2
    cv.rect(int(cx - m), int(size * 0.35), int(cx + m) - 1, int(size * 0.66), BLACK)
    cv.rect(int(cx - m), int(size * 0.72), int(cx + m) - 1, int(size * 0.72 + 2 * m) - 1, BLACK)
    return cv


def bulb(size):
    cv = Canvas(size, size)
    s = size / 32
    cv.disc(16 * s, 12 * s, 9 * s, "#C8A000")
    cv.disc(16 * s, 12 * s, 8 * s, "#FFE45C")
    cv.disc(13 * s, 9 * s, 2.5 * s, "#FFF8C8")
    cv.rect(int(12 * s), int(20 * s), int(20 * s), int(26 * s), "#8C8C8C")
    for y in (22, 24):
        cv.line(int(12 * s), int(y * s), int(20 * s), int(y * s), "#505050")
    cv.rect(int(14 * s), int(27 * s), int(18 * s), int(29 * s), "#505050")
    return cv


def folder(size):
    cv = Canvas(size, size)
    s = size / 16
    cv.rect(int(1 * s), int(3 * s), int(6 * s), int(5 * s), "#C89632")
    cv.rect(int(1 * s), int(4 * s), int(14 * s), int(13 * s), "#C89632")
    cv.rect(int(2 * s), int(6 * s), int(13 * s), int(12 * s), "#F0C850")
    return cv


def gear_page(size):
    cv, box = page(size, size, WHITE, "#606060")
    x0, y0, x1, y1 = box
    cx, cy, r = (x0 + x1) / 2 + 0.5, (y0 + y1) / 2 + 1.5, (x1 - x0) / 3
    for a in range(0, 360, 45):
        t = math.radians(a)
        cv.disc(cx + r * math.cos(t), cy + r * math.sin(t), r * 0.35, "#505050")
    cv.disc(cx, cy, r, "#505050")
    cv.disc(cx, cy, r * 0.4, WHITE)
    return cv


def sound_page(size, kind):
    cv, box = page(size, size, RED, DARKRED)
    if kind == "piano":
        keys(cv, box)
    elif kind == "wave":
        wave(cv, box)
    else:
        speaker(cv, box, WHITE)
    if kind != "speaker":
        label(cv, box, DARKRED)
    return cv


def magnifier(size):
    cv = Canvas(size, size)
    cv.ring(5, 5, 4.5, "#808080", 1.6)
    cv.line(8, 8, 11, 11, "#808080", 2)
    return cv


def arrow_icon(size, up):
    cv = Canvas(size, size)
    cv.rect(3, 16, 22, 23, "#4A6FA5")
    cv.frame(3, 16, 22, 23, "#223A5E")
    cv.rect(6, 18, 19, 19, "#9DB8E0")
    if up:
        cv.polygon([(13, 1), (21, 9), (16, 9), (16, 15), (10, 15), (10, 9), (5, 9)], "#2E8B2E")
    else:
        cv.polygon([(10, 1), (16, 1), (16, 7), (21, 7), (13, 15), (5, 7), (10, 7)], "#2E8B2E")
    return cv


def organize_icon(size):
    cv = Canvas(size, size)
    for i, y in enumerate((2, 10, 18)):
        cv.rect(2, y, 17, y + 5, "#E8E8E8" if i != 1 else "#FFE07A")
        cv.frame(2, y, 17, y + 5, "#606060")
    cv.polygon([(21, 4), (25, 9), (22, 9), (22, 17), (25, 17), (21, 22), (17, 17), (20, 17), (20, 9), (17, 9)], "#2E6BB8")
    return cv


def delete_icon(size):
    cv = Canvas(size, size)
    cv.line(4, 4, 21, 21, "#C02020", 3)
    cv.line(21, 4, 4, 21, "#C02020", 3)
    return cv


def xpm(name, cv):
    colours = sorted({c for row in cv.px for c in row if c})
    chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#$%&*+=-"
    codes = {c: chars[i] for i, c in enumerate(colours)}
    lines = ['"%d %d %d 1"' % (cv.w, cv.h, len(colours) + 1), '". c None"']
    lines += ['"%s c %s"' % (codes[c], c) for c in colours]
    lines += ['"%s"' % "".join(codes[c] if c else "." for c in row) for row in cv.px]
    return "static const char* const %s[] = {\n%s};\n" % (name, ",\n".join(lines))


def png(cv):
    raw = b""
    for row in cv.px:
        raw += b"\x00"
        for c in row:
            if c:
                raw += bytes([int(c[1:3], 16), int(c[3:5], 16), int(c[5:7], 16), 255])
            else:
                raw += b"\x00\x00\x00\x00"

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_array(name, cv):
    data = png(cv)
    body = ",".join("0x%02X" % b for b in data)
    return "static const unsigned char %s[] = {%s};\n" % (name, body)


def main():
    out = ["// Drawn by make_art.py in this folder; regenerate instead of editing.\n"]
    out.append(xpm("PanelSound", sound_page(32, "speaker")))
    out.append(xpm("PanelPiano", sound_page(32, "piano")))
    out.append(xpm("PanelSampLib", sound_page(32, "wave")))
    out.append(png_array("PanelWarningPng", triangle(32)))
    out.append(png_array("PanelBulbPng", bulb(32)))
    out.append(xpm("FeatureSound", sound_page(16, "speaker")))
    out.append(xpm("FeaturePiano", sound_page(16, "piano")))
    out.append(xpm("FeatureSampLib", sound_page(16, "wave")))
    out.append(xpm("FeatureWarning", triangle(16)))
    out.append(xpm("FeatureBulb", bulb(16)))
    out.append(xpm("FeatureFolder", folder(16)))
    out.append(xpm("FeatureGearPage", gear_page(16)))
    out.append(xpm("SearchMagnifier", magnifier(13)))
    with open(os.path.join(HERE, "LibrarianArtData.inc"), "w") as f:
        f.write("\n".join(out))
    icons = {"icons_organize": organize_icon(26), "icons_sound_upload": arrow_icon(26, True),
             "icons_sound_download": arrow_icon(26, False), "icons_delete": delete_icon(26)}
    for name, cv in icons.items():
        text = xpm(name.replace("icons_", "icon_"), cv).replace("static const char* const", "static const char *")
        with open(os.path.join(GUI, name + ".xpm"), "w") as f:
            f.write("/* XPM */\n" + text)


if __name__ == "__main__":
    main()
