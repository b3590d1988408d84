#!/usr/bin/env python3
"""Draws the dark blue theme's 40 PNG strips from the colours of its style table.

    draw_theme_images.py TABLE OUT_DIR            writes the images
    draw_theme_images.py --check TABLE OUT_DIR    exits 1 when a written image differs

Writes OUT_DIR/<name>.png for every image the theme carries (name = "DARK_BLUE_IDB_OFFICE2007_"
+ base name). The states of one control are equal cells of a strip, side by side or one under
another. Images with a colour key (255, 0, 255) in the table are drawn on that key; the others
carry alpha, or are plain RGB where every pixel is opaque. Only the standard library: the PNG
writer is here too.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

PREFIX = "DARK_BLUE_IDB_OFFICE2007_"
KEY = (255, 0, 255, 255)
CLEAR = (0, 0, 0, 0)


# ---- colours --------------------------------------------------------------------------------

class Table:
    """The table's colours by path, "MENU/Light" -> (r, g, b, 255)."""

    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.values = {}
        self._walk(root, "")

    def _walk(self, element, prefix):
        for child in element:
            path = prefix + child.tag
            if len(child):
                self._walk(child, path + "/")
            else:
                self.values[path] = (child.text or "").strip()

    def __getitem__(self, path):
        r, g, b = (int(v) for v in self.values[path].split(","))
        return (r, g, b, 255)


def mix(a, b, share):
    """`share` of a, the rest b, opaque."""
    return tuple(int(x * share + y * (1 - share) + 0.5) for x, y in zip(a[:3], b[:3])) + (255,)


WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)


# ---- drawing --------------------------------------------------------------------------------

class Canvas:
    def __init__(self, width, height, fill=CLEAR):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = c

    def fill(self, x, y, w, h, c):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, c)

    def vgradient(self, x, y, w, h, top, bottom):
        # The first row is `top` and the last `bottom` exactly.
        for i in range(h):
            t = i / (h - 1) if h > 1 else 0.0
            self.fill(x, y + i, w, 1, mix(bottom, top, t))

    def hline(self, x, y, w, c):
        self.fill(x, y, w, 1, c)

    def vline(self, x, y, h, c):
        self.fill(x, y, 1, h, c)

    def frame(self, x, y, w, h, c, top=True, bottom=True):
        if top:
            self.hline(x, y, w, c)
        if bottom:
            self.hline(x, y + h - 1, w, c)
        self.vline(x, y, h, c)
        self.vline(x + w - 1, y, h, c)

    def cut_corners(self, x, y, w, h, c, top=True, bottom=True):
        """Rounds a framed box by giving its corner pixels `c` (clear, or the colour key)."""
        corners = []
        if top:
            corners += [(x, y), (x + w - 1, y)]
        if bottom:
            corners += [(x, y + h - 1), (x + w - 1, y + h - 1)]
        for cx, cy in corners:
            self.put(cx, cy, c)

    def plot(self, points, x, y, c):
        for px, py in points:
            self.put(x + px, y + py, c)


def button(canvas, x, y, w, h, top, bottom, border, outside=CLEAR, open_bottom=False):
    """A framed gradient box with rounded corners."""
    canvas.vgradient(x, y, w, h, top, bottom)
    canvas.frame(x, y, w, h, border, bottom=not open_bottom)
    canvas.cut_corners(x, y, w, h, outside, bottom=not open_bottom)


def strip(width, height, cell_w, cell_h, draw, fill=CLEAR):
    """A strip of equal cells, one under another when a cell is as wide as the strip."""
    canvas = Canvas(width, height, fill)
    count = height // cell_h if cell_w == width else width // cell_w
    for i in range(count):
        x, y = (0, i * cell_h) if cell_w == width else (i * cell_w, 0)
        draw(canvas, i, x, y)
    return canvas


# ---- glyphs (pixel patterns) -----------------------------------------------------------------

def check_mark(w, h):
    cx, cy = w // 2, h // 2
    points = []
    for i in range(3):
        points += [(cx - 3 + i, cy - 1 + i), (cx - 3 + i, cy + i)]
    for i in range(5):
        points += [(cx + i, cy + 1 - i), (cx + i, cy + 2 - i)]
    return points


def radio_dot(w, h):
    cx, cy = (w - 1) / 2, (h - 1) / 2
    return [(x, y) for y in range(h) for x in range(w) if (x - cx) ** 2 + (y - cy) ** 2 <= 6.5]


def close_glyph(w, h, size):
    x0, y0 = (w - size) // 2, (h - size) // 2
    points = []
    for i in range(size):
        points += [(x0 + i, y0 + i), (x0 + size - 1 - i, y0 + i)]
        if i + 1 < size:
            points += [(x0 + i + 1, y0 + i), (x0 + size - 2 - i, y0 + i)]
    return points


def box_glyph(x0, y0, size):
    points = [(x0 + i, y0) for i in range(size)] + [(x0 + i, y0 + 1) for i in range(size)]
    points += [(x0 + i, y0 + size - 1) for i in range(size)]
    points += [(x0, y0 + i) for i in range(size)] + [(x0 + size - 1, y0 + i) for i in range(size)]
    return points


def maximize_glyph(w, h, size):
    return box_glyph((w - size) // 2, (h - size) // 2, size)


def restore_glyph(w, h, size):
    small = size - 2
    x0, y0 = (w - size) // 2, (h - size) // 2
    return box_glyph(x0 + 2, y0, small) + box_glyph(x0, y0 + 2, small)


def minimize_glyph(w, h, size):
    x0, y0 = (w - size) // 2, (h + size) // 2 - 2
    return [(x0 + i, y0 + j) for i in range(size) for j in range(2)]


# ---- the images -------------------------------------------------------------------------------

class Painter:
    def __init__(self, t):
        self.t = t
        self.bar_face = t["GLOBALS/BarFace"]
        self.menu_light = t["MENU/Light"]
        self.menu_hot = mix(t["MENU/Light"], t["GLOBALS/Highlight"], 0.6)  # as the style sheet's
        self.dark = t["BARS/DEFAULT/GradientDark"]
        self.hot = (t["GLOBALS/HighlightGradientLight"], t["GLOBALS/HighlightGradientDark"])
        self.down = (t["GLOBALS/HighlightDnGradientDark"], t["GLOBALS/HighlightDnGradientLight"])
        self.checked = (t["GLOBALS/HighlightCheckedGradientLight"], t["GLOBALS/HighlightCheckedGradientDark"])
        self.pressed_border = t["GLOBALS/PressedButtonBorder"]
        self.item_border = t["MENU/ItemBorder"]
        self.light = t["GLOBALS/BarLight"]
        self.shadow = t["GLOBALS/BarShadow"]
        self.dk_shadow = t["GLOBALS/BarDkShadow"]
        self.grip = mix(self.light, self.bar_face, 0.7)

    # Toolbar button: 0 disabled and checked, 1 hot, 2 pressed, 3 checked and pressed,
    # 4 checked and hot.
    def toolbar_btn(self, w, h, cw, ch):
        faded = (mix(self.checked[0], self.bar_face, 0.35), mix(self.checked[1], self.bar_face, 0.35))
        cells = [
            (faded, mix(self.pressed_border, self.bar_face, 0.35)),
            (self.hot, self.item_border),
            (self.down, self.pressed_border),
            ((self.down[1], self.checked[1]), self.pressed_border),
            (self.checked, self.pressed_border),
        ]
        return strip(w, h, cw, ch, lambda c, i, x, y: button(c, x, y, cw, ch, *cells[i][0], cells[i][1]))

    # Menu bar item: 0 hot, 1 open (joined to the menu below it).
    def menubar_btn(self, w, h, cw, ch):
        def draw(c, i, x, y):
            if i == 0:
                button(c, x, y, cw, ch, *self.hot, self.item_border, outside=KEY)
            else:
                button(c, x, y, cw, ch, *self.down, self.pressed_border, outside=KEY, open_bottom=True)
        return strip(w, h, cw, ch, draw, fill=KEY)

    def menu_btn(self, w, h, cw, ch):
        top = mix(self.menu_hot, self.t["GLOBALS/Highlight"], 0.85)
        return strip(w, h, cw, ch,
                     lambda c, i, x, y: button(c, x, y, cw, ch, top, self.menu_hot,
                                               mix(self.menu_hot, self.t["GLOBALS/Highlight"], 0.4)))

    def menu_btn_disabled(self, w, h, cw, ch):
        fill = mix(self.menu_light, self.dk_shadow, 0.6)
        return strip(w, h, cw, ch, lambda c, i, x, y: button(c, x, y, cw, ch, fill, fill,
                                                              mix(self.menu_light, self.shadow, 0.5)))

    def scroll_btn(self, w, h, cw, ch):
        def draw(c, i, x, y):
            if i == 0:
                c.fill(x, y, cw, ch, self.menu_light)
                c.hline(x, y + ch - 1, cw, self.t["MENU/Separator1"])
            else:
                button(c, x, y, cw, ch, *self.hot, self.item_border)
        return strip(w, h, cw, ch, draw)

    def vert_separator(self, w, h, cw, ch):
        c = Canvas(w, h)
        c.vline(0, 0, h, self.t["MENU/Separator1"])
        c.vline(1, 0, h, mix(self.menu_light, WHITE, 0.8))
        return c

    # Behind the image of a checked item: 0 enabled, 1 disabled.
    def item_back(self, w, h, cw, ch):
        def draw(c, i, x, y):
            if i == 0:
                button(c, x, y, cw, ch, *self.checked, self.pressed_border)
            else:
                grey = mix(self.shadow, self.menu_light, 0.5)
                button(c, x, y, cw, ch, grey, grey, self.dk_shadow)
        return strip(w, h, cw, ch, draw)

    def marker(self, glyph):
        def draw_strip(w, h, cw, ch):
            colours = [mix(self.dark, BLACK, 0.5), self.dk_shadow]
            return strip(w, h, cw, ch, lambda c, i, x, y: c.plot(glyph(cw, ch), x, y, colours[i]))
        return draw_strip

    def popup_border(self, w, h, cw, ch):
        c = Canvas(w, h, self.menu_light)
        c.frame(0, 0, w, h, self.t["MENU/Border"])
        c.frame(1, 1, w - 2, h - 2, mix(self.t["MENU/Border"], self.menu_light, 0.4))
        c.cut_corners(0, 0, w, h, CLEAR)
        return c

    def resize_back(self, w, h, cw, ch):
        c = Canvas(w, h, self.t["BARS/DEFAULT/Bkgnd"])
        c.hline(0, 0, w, self.t["MENU/Separator1"])
        return c

    def grip_dots(self, dots):
        def draw(w, h, cw, ch):
            c = Canvas(w, h, KEY)
            for x, y in dots(w, h):
                c.put(x, y, self.grip)
                c.put(x + 1, y + 1, self.dark)
            return c
        return draw

    def statusbar_back(self, tone):
        def draw_strip(w, h, cw, ch):
            def draw(c, i, x, y):
                face = mix(self.bar_face, self.shadow, tone if i == 0 else tone - 0.25)
                c.fill(x, y, cw, ch, face)
                c.hline(x, y, cw, self.dark)
                c.vgradient(x, y + 1, cw, 7, mix(face, WHITE, 0.85), face)
            return strip(w, h, cw, ch, draw)
        return draw_strip

    def pane_border(self, w, h, cw, ch):
        c = Canvas(w, h, self.bar_face)
        c.vline(0, 2, h - 4, self.dark)
        c.vline(1, 2, h - 4, mix(self.bar_face, WHITE, 0.8))
        return c

    def size_box(self, w, h, cw, ch):
        c = Canvas(w, h)
        for row in range(3):
            for col in range(row + 1):
                x, y = w - 3 - 4 * (row - col) - 1, h - 3 - 4 * (2 - row) + 0
                c.put(x, y, self.grip)
                c.put(x + 1, y + 1, self.dark)
        return c

    def gripper(self, w, h, cw, ch):
        c = Canvas(w, h, KEY)
        c.fill(0, 0, 2, 2, self.grip)
        c.put(2, 2, self.dark)
        c.put(1, 2, self.dark)
        c.put(2, 1, self.dark)
        return c

    def tear(self, w, h, cw, ch):
        c = Canvas(w, h, KEY)
        for x in range(1, w - 1, 2):
            c.put(x, 1, self.grip)
        return c

    def toolbar_border(self, w, h, cw, ch):
        c = Canvas(w, h, self.bar_face)
        c.frame(0, 0, w, h, self.t["GLOBALS/FloatToolBarBorder"])
        c.frame(1, 1, w - 2, h - 2, self.bar_face)
        return c

    # 3D tab, as drawn for tabs at the bottom (open at the top): 0 normal, 1 normal and hot,
    # 2 active (older styles), 3 active, 4 active and hot.
    def tab_3d(self, w, h, cw, ch):
        normal = (mix(self.bar_face, WHITE, 0.92), mix(self.bar_face, self.dark, 0.6))
        normal_hot = (mix(self.bar_face, WHITE, 0.78), mix(self.bar_face, WHITE, 0.92))
        active = (self.light, mix(self.light, self.bar_face, 0.85))
        active_hot = (mix(self.light, WHITE, 0.4), mix(self.light, self.bar_face, 0.92))
        cells = [(normal, self.dark), (normal_hot, self.dark), (active, self.dk_shadow),
                 (active, self.dk_shadow), (active_hot, self.dk_shadow)]

        def draw(c, i, x, y):
            (top, bottom), border = cells[i]
            c.vgradient(x, y, cw, ch, top, bottom)
            c.frame(x, y, cw, ch, border, top=False)
            for k in range(3):  # round the two bottom corners
                for j in range(3 - k):
                    c.put(x + j, y + ch - 1 - k, CLEAR)
                    c.put(x + cw - 1 - j, y + ch - 1 - k, CLEAR)
            c.put(x + 1, y + ch - 3, border)
            c.put(x + 2, y + ch - 2, border)
            c.put(x + cw - 2, y + ch - 3, border)
            c.put(x + cw - 3, y + ch - 2, border)
        return strip(w, h, cw, ch, draw)

    # Flat tab: 0 the strip's background, 1 a tab, 2 the active or hot tab.
    def tab_flat(self, w, h, cw, ch):
        def draw(c, i, x, y):
            if i == 0:
                c.vgradient(x, y, cw, ch, self.dark, self.t["BARS/DEFAULT/GradientLight"])
                return
            top, bottom = ((self.bar_face, mix(self.bar_face, self.dark, 0.6)) if i == 1
                           else (mix(self.menu_hot, WHITE, 0.85), self.menu_hot))
            c.vgradient(x, y, cw, ch, top, bottom)
            c.put(x, y + ch - 1, KEY)
            c.put(x + cw - 1, y + ch - 1, KEY)
        return strip(w, h, cw, ch, draw)

    def frame_border(self, caption):
        def draw_strip(w, h, cw, ch):
            def draw(c, i, x, y):
                if caption:
                    key = "Active" if i == 0 else "Inactive"
                    c.vgradient(x, y, cw, ch, self.t["MAINWND/CAPTION/%sStart" % key],
                                self.t["MAINWND/CAPTION/%sFinish" % key])
                else:
                    c.fill(x, y, cw, ch, self.t["MAINWND/CAPTION/%sFinish" % ("Active" if i == 0 else "Inactive")])
                c.frame(x, y, cw, ch, mix(self.dark, BLACK, 0.6), top=caption, bottom=not caption)
            return strip(w, h, cw, ch, draw)
        return draw_strip

    def sys_btn_back(self, w, h, cw, ch):
        cells = [(self.hot, self.item_border), (self.down, self.pressed_border)]
        return strip(w, h, cw, ch, lambda c, i, x, y: button(c, x, y, cw, ch, *cells[i][0], cells[i][1]))

    # Caption button: 0 normal, 1 hot, 2 pressed, 3 inactive frame, 4 unused.
    def sys_btn(self, glyph, size):
        def draw_strip(w, h, cw, ch):
            colours = [WHITE, BLACK, BLACK, mix(WHITE, self.dk_shadow, 0.4), self.shadow]
            return strip(w, h, cw, ch, lambda c, i, x, y: c.plot(glyph(cw, ch, size), x, y, colours[i]))
        return draw_strip

    def page_btn(self, w, h, cw, ch):
        light, dark = self.t["BARS/CAPTIONBAR/GradientLight"], self.t["BARS/CAPTIONBAR/GradientDark"]
        cells = [(light, dark), self.hot, self.down, self.checked]
        return strip(w, h, cw, ch, lambda c, i, x, y: c.vgradient(x, y, cw, ch, *cells[i]))

    def outlook_back(self, w, h, cw, ch):
        c = Canvas(w, h)
        c.vgradient(0, 0, w, h, self.t["BARS/CAPTIONBAR/GradientLight"], self.t["BARS/CAPTIONBAR/GradientDark"])
        return c

    def combo_btn(self, w, h, cw, ch):
        normal = (self.t["COMBO/BUTTON/GradientStartNormal"], self.t["COMBO/BUTTON/GradientFinishNormal"])
        grey = mix(self.shadow, WHITE, 0.6)
        cells = [(normal, self.dk_shadow), (self.hot, self.item_border), (self.down, self.pressed_border),
                 ((grey, grey), self.shadow)]
        return strip(w, h, cw, ch, lambda c, i, x, y: button(c, x, y, cw, ch, *cells[i][0], cells[i][1]))


def images(p):
    """Base name -> (width, height, cell width, cell height, RGB only, drawing)."""
    hv = lambda w, h: [(w - 3, h - 3), (w - 6, h - 3), (w - 3, h - 6)]
    hvt = lambda w, h: [(w - 3, 1), (w - 6, 1), (w - 3, 4)]
    v = lambda w, h: [(x, 0) for x in range(1, w - 1, 3)]
    return {
        "COMBOBOX_BTN": (72, 22, 18, 22, False, p.combo_btn),
        "GRIPPER": (4, 4, 4, 4, False, p.gripper),
        "MAINBORDER": (70, 23, 35, 23, False, p.frame_border(False)),
        "MAINBORDER_CAPTION": (70, 31, 35, 31, False, p.frame_border(True)),
        "MDICHILDBORDER": (70, 23, 35, 23, False, p.frame_border(False)),
        "MENUBAR_BTN": (22, 38, 22, 19, False, p.menubar_btn),
        "MENU_BTN": (55, 22, 55, 22, False, p.menu_btn),
        "MENU_BTN_DISABLED": (55, 22, 55, 22, False, p.menu_btn_disabled),
        "MENU_BTN_SCROLL_T": (30, 24, 30, 12, False, p.scroll_btn),
        "MENU_BTN_VERT_SEPARATOR": (2, 19, 2, 19, True, p.vert_separator),
        "MENU_ITEM_BACK": (20, 40, 20, 20, False, p.item_back),
        "MENU_ITEM_MARKER_C": (10, 28, 10, 14, False, p.marker(check_mark)),
        "MENU_ITEM_MARKER_R": (10, 28, 10, 14, False, p.marker(radio_dot)),
        "OUTLOOK_BAR_BACK": (54, 31, 54, 31, True, p.outlook_back),
        "OUTLOOK_BTN_PAGE": (54, 124, 54, 31, True, p.page_btn),
        "POPUPMENU_BORDER": (7, 7, 7, 7, False, p.popup_border),
        "POPUPMENU_RESIZEBAR": (3, 11, 3, 11, False, p.resize_back),
        "POPUPMENU_RESIZEBAR_ICON_HV": (9, 8, 9, 8, True, p.grip_dots(hv)),
        "POPUPMENU_RESIZEBAR_ICON_HVT": (9, 8, 9, 8, True, p.grip_dots(hvt)),
        "POPUPMENU_RESIZEBAR_ICON_V": (15, 3, 15, 3, True, p.grip_dots(v)),
        "STATUSBAR_BACK": (70, 23, 35, 23, False, p.statusbar_back(1.0)),
        "STATUSBAR_BACK_EXT": (70, 23, 35, 23, False, p.statusbar_back(0.9)),
        "STATUSBAR_PANEBORDER": (2, 20, 2, 20, True, p.pane_border),
        "STATUSBAR_SIZEBOX": (11, 11, 11, 11, False, p.size_box),
        "SYS_BTN_BACK": (17, 32, 17, 16, False, p.sys_btn_back),
        "SYS_BTN_BACK_S": (17, 32, 17, 16, False, p.sys_btn_back),
        "SYS_BTN_CLOSE": (17, 80, 17, 16, False, p.sys_btn(close_glyph, 8)),
        "SYS_BTN_MAXIMIZE": (17, 80, 17, 16, False, p.sys_btn(maximize_glyph, 9)),
        "SYS_BTN_MINIMIZE": (17, 80, 17, 16, False, p.sys_btn(minimize_glyph, 8)),
        "SYS_BTN_RESTORE": (17, 80, 17, 16, False, p.sys_btn(restore_glyph, 9)),
        "SYS_BTN_CLOSE_S": (13, 60, 13, 12, False, p.sys_btn(close_glyph, 6)),
        "SYS_BTN_MAXIMIZE_S": (13, 60, 13, 12, False, p.sys_btn(maximize_glyph, 7)),
        "SYS_BTN_MINIMIZE_S": (13, 60, 13, 12, False, p.sys_btn(minimize_glyph, 6)),
        "SYS_BTN_RESTORE_S": (13, 60, 13, 12, False, p.sys_btn(restore_glyph, 7)),
        "TAB_3D": (57, 120, 57, 24, False, p.tab_3d),
        "TAB_FLAT": (72, 15, 24, 15, False, p.tab_flat),
        "TASKPANE_SCROLL_BTN": (30, 24, 30, 12, False, p.scroll_btn),
        "TEAR": (35, 3, 35, 3, True, p.tear),
        "TOOLBAR_BORDER": (9, 9, 9, 9, True, p.toolbar_border),
        "TOOLBAR_BTN": (22, 110, 22, 22, False, p.toolbar_btn),
    }


# ---- files ------------------------------------------------------------------------------------

def png(canvas, rgb_only):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    channels = 3 if rgb_only else 4
    rows = []
    for row in canvas.pixels:
        if rgb_only and any(px[3] != 255 for px in row):
            raise ValueError("an RGB image with a transparent pixel")
        rows.append(b"\x00" + bytes(v for px in row for v in px[:channels]))
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 2 if rgb_only else 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write_if_changed(path, data):
    # An unchanged file keeps its time, so what depends on it is not rebuilt.
    if read_or_none(path) != data:
        with open(path, "wb") as f:
            f.write(data)


def main(argv):
    check = "--check" in argv[1:]
    args = [a for a in argv[1:] if a != "--check"]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    table, out = args
    try:
        painter = Painter(Table(table))
    except (OSError, ET.ParseError, KeyError, ValueError) as e:
        print("%s: cannot take the colours from it: %s" % (table, e), file=sys.stderr)
        return 1
    if not check:
        os.makedirs(out, exist_ok=True)
    stale = []
    for base, (w, h, cw, ch, rgb_only, draw) in sorted(images(painter).items()):
        path = os.path.join(out, PREFIX + base + ".png")
        canvas = draw(w, h, cw, ch)
        assert (canvas.width, canvas.height) == (w, h), path
        data = png(canvas, rgb_only)
        if check:
            if read_or_none(path) != data:
                stale.append(path)
        else:
            write_if_changed(path, data)
    for path in stale:
        print("%s: differs from what %s gives; run %s %s %s" % (path, table, argv[0], table, out))
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
