"""What an X display shows, for screenshots of real windows (under Xvfb).

Straight from the X server through libX11 (ctypes), written as PNG with
zlib: Python 3 standard library only, no screenshot tool needed. A window
is found by its exact title with xwininfo and measured with its window
manager's frame, as the wx tests do.
"""

import ctypes
import ctypes.util
import os
import struct
import subprocess
import zlib

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0 & ((1 << (8 * ctypes.sizeof(ctypes.c_ulong))) - 1))


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage; only these are read.
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int),
                ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int),
                ('red_mask', ctypes.c_ulong), ('green_mask', ctypes.c_ulong),
                ('blue_mask', ctypes.c_ulong)]


def _xlib():
    name = ctypes.util.find_library('X11')
    if not name:
        raise OSError('no libX11')
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(_XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def _png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    pixels = zlib.compress(b''.join(b'\0' + row for row in rows), 6)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', pixels) +
            chunk(b'IEND', b''))


def grab(path, rect):
    """Saves the screen's rect (x, y, width, height) as a PNG at path."""
    x, y, width, height = rect
    xlib = _xlib()
    display = xlib.XOpenDisplay(None)
    if not display:
        raise OSError('cannot open display %r' % os.environ.get('DISPLAY'))
    try:
        image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, width, height,
                               ALL_PLANES, Z_PIXMAP)
        if not image:
            raise OSError('XGetImage failed for %r' % (rect,))
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0:
                raise OSError('a %d-bit screen is not read here' % im.bits_per_pixel)
            data = ctypes.string_at(im.data, im.bytes_per_line * height)
        finally:
            xlib.XFree(image.contents.data)
            xlib.XFree(image)
    finally:
        xlib.XCloseDisplay(display)
    rows = []
    for r in range(height):
        line = data[r * im.bytes_per_line:r * im.bytes_per_line + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]  # least significant byte first: blue, green, red, pad
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    with open(path, 'wb') as f:
        f.write(_png(width, height, rows))
    return path


def _output(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, timeout=10).stdout


def window_frame(title):
    """(x, y, width, height) of the shown window titled exactly title, its
    window manager's frame included; None when there is none."""
    info = _output(['xwininfo', '-name', title])
    fields = {}
    window = None
    for line in info.splitlines():
        line = line.strip()
        if line.startswith('xwininfo: Window id: '):
            window = line.split()[3]
        elif ':' in line:
            key, _, value = line.partition(':')
            fields[key] = value.strip()
    if window is None or fields.get('Map State') != 'IsViewable':
        return None
    left = right = top = bottom = 0
    extents = _output(['xprop', '-id', window, '_NET_FRAME_EXTENTS'])
    if '=' in extents:
        left, right, top, bottom = (int(v) for v in extents.split('=')[1].split(','))
    return (int(fields['Absolute upper-left X']) - left, int(fields['Absolute upper-left Y']) - top,
            int(fields['Width']) + left + right, int(fields['Height']) + top + bottom)


def window_id(title):
    info = _output(['xwininfo', '-name', title])
    for line in info.splitlines():
        if line.startswith('xwininfo: Window id: '):
            return line.split()[3]
    return None


def union(*rects):
    x0 = max(0, min(r[0] for r in rects))
    y0 = max(0, min(r[1] for r in rects))
    x1 = max(r[0] + r[2] for r in rects)
    y1 = max(r[1] + r[3] for r in rects)
    return (x0, y0, x1 - x0, y1 - y0)


def screen_size():
    info = _output(['xwininfo', '-root'])
    fields = dict(line.strip().partition(':')[::2] for line in info.splitlines() if ':' in line)
    return int(fields['Width']), int(fields['Height'])
