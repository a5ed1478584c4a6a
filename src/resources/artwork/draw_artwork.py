#!/usr/bin/env python3
"""Draws the module's pictures as XPM files (run once; the files are kept).

The slot pictures are 40 by 38 on pure red, which the control treats as
transparent; the cursor is a 32 by 32 black-and-white pointing hand whose
fingertip is the hot spot (14, 7).
"""

RED = (255, 0, 0)


def canvas(w, h, fill):
    return [[fill for _ in range(w)] for _ in range(h)]


def rect(img, x0, y0, x1, y1, color):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if 0 <= y < len(img) and 0 <= x < len(img[0]):
                img[y][x] = color


def outline(img, x0, y0, x1, y1, color):
    rect(img, x0, y0, x1, y0, color)
    rect(img, x0, y1, x1, y1, color)
    rect(img, x0, y0, x0, y1, color)
    rect(img, x1, y0, x1, y1, color)


def slot(full):
    img = canvas(40, 38, RED)
    body, dark, light, hole = (112, 128, 144), (47, 62, 79), (176, 190, 204), (20, 24, 30)
    if full:
        # Sheets standing in the slot, each a little askew.
        for i, (x, top) in enumerate([(9, 2), (14, 4), (19, 1)]):
            rect(img, x, top, x + 13, 20, (250, 250, 246))
            outline(img, x, top, x + 13, 20, (90, 90, 90))
            for line in range(top + 3, 18, 3):
                rect(img, x + 2, line, x + 11 - (line % 4), line, (60, 110, 200))
    # The box with its opening.
    rect(img, 3, 16, 36, 36, body)
    outline(img, 3, 16, 36, 36, dark)
    rect(img, 4, 17, 35, 18, light)
    rect(img, 8, 20, 31, 23, hole)
    rect(img, 8, 24, 31, 24, light)
    # A label plate.
    rect(img, 14, 28, 25, 32, (230, 200, 90))
    outline(img, 14, 28, 25, 32, dark)
    return img


HAND = [
    "..............##................",
    ".............#WW#...............",
    ".............#WW#...............",
    ".............#WW#...............",
    ".............#WW#...............",
    ".............#WW#...............",
    ".............#WW#...............",
    ".............#WW###.............",
    ".............#WW#WW###..........",
    ".............#WW#WW#WW##........",
    ".........###.#WW#WW#WW#W#.......",
    ".........#WW##WWWWWWWWW#W#......",
    ".........#WWW#WWWWWWWWWWW#......",
    "..........#WW#WWWWWWWWWWW#......",
    "...........#WWWWWWWWWWWWW#......",
    "...........#WWWWWWWWWWWWW#......",
    "............#WWWWWWWWWWW#.......",
    "............#WWWWWWWWWWW#.......",
    ".............#WWWWWWWWW#........",
    ".............#WWWWWWWWW#........",
    ".............###########........",
]


def cursor():
    img = canvas(32, 32, None)
    # The fingertip sits at (14, 7): the art above starts with it at (14, 0).
    for row, text in enumerate(HAND):
        for col, ch in enumerate(text):
            if ch == "#":
                img[row + 7][col] = (0, 0, 0)
            elif ch == "W":
                img[row + 7][col] = (255, 255, 255)
    return img


def icon(size):
    img = canvas(size, size, (0, 128, 128))
    s = size / 32
    def r(x0, y0, x1, y1, c):
        rect(img, int(x0 * s), int(y0 * s), int(x1 * s), int(y1 * s), c)
    r(4, 14, 27, 29, (112, 128, 144))
    r(8, 18, 23, 20, (20, 24, 30))
    r(9, 3, 20, 17, (250, 250, 246))
    r(11, 6, 18, 6, (60, 110, 200))
    r(11, 9, 18, 9, (60, 110, 200))
    r(11, 12, 16, 12, (60, 110, 200))
    return img


def write_xpm(path, name, img, hotspot=None):
    colors = {}
    for row in img:
        for px in row:
            colors.setdefault(px, None)
    keys = list(colors)
    alphabet = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    assert len(keys) <= len(alphabet)
    code = {px: alphabet[i] for i, px in enumerate(keys)}
    h, w = len(img), len(img[0])
    header = f"{w} {h} {len(keys)} 1" + (f" {hotspot[0]} {hotspot[1]}" if hotspot else "")
    lines = [header]
    for px in keys:
        value = "None" if px is None else "#%02X%02X%02X" % px
        lines.append(f"{code[px]} c {value}")
    for row in img:
        lines.append("".join(code[px] for px in row))
    with open(path, "w") as f:
        f.write("/* XPM */\n")
        f.write(f"static const char* const {name}[] = {{\n")
        f.write(",\n".join(f'"{line}"' for line in lines))
        f.write("};\n")


if __name__ == "__main__":
    write_xpm("slot_empty.xpm", "slot_empty_xpm", slot(False))
    write_xpm("slot_full.xpm", "slot_full_xpm", slot(True))
    write_xpm("slot_cursor.xpm", "slot_cursor_xpm", cursor(), hotspot=(14, 7))
    write_xpm("sendwell_icon_32.xpm", "sendwell_icon_32_xpm", icon(32))
    write_xpm("sendwell_icon_16.xpm", "sendwell_icon_16_xpm", icon(16))
    toolbox = icon(16)[:15]
    write_xpm("toolbox.xpm", "toolbox_xpm", toolbox)
