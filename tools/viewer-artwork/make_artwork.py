#!/usr/bin/env python3
"""Writes Tavscope's artwork into viewer/resources/img/.

Every control image is a small SVG drawing of what the control does, drawn on a
24-unit grid and placed into the control's own size. The logos are also written
as PNG and the busy animation as an animated GIF; those are rendered from the
same drawings with rsvg-convert and ImageMagick (Debian: librsvg2-bin,
imagemagick). The outputs are checked in, so the build needs none of this.

    tools/viewer-artwork/make_artwork.py            # everything
    tools/viewer-artwork/make_artwork.py --svg-only # no raster tools needed
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

ACCENT = "#004B6A"
HOVER = "#2D7FA2"       # lighter: under the pointer
PRESSED = "#00324A"     # darker: pressed or chosen
DISABLED = "#B5BCC0"
WHITE = "#FFFFFF"
WHITE_PRESSED = "#CFDDE4"
TINT_HOVER = "#E2EDF2"
TINT_PRESSED = "#C6DAE3"
RED = "#FF6058"
GREEN = "#58DB6D"
YELLOW = "#F9BF37"
TOAST_GREY = "#A0A4A8"
TRACK_OFF = "#C7CCD0"
EVENT_BLUE = "#7CCBEA"


def fmt(v):
    text = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


# --- glyphs on a 24 x 24 grid; p holds the colours: fg, and bg for cut-outs ---

def edge(p, w):
    return f'stroke="{p["fg"]}" stroke-width="{fmt(w)}" stroke-linecap="round" stroke-linejoin="round"'


def stroke(p, w=1.8):
    return 'fill="none" ' + edge(p, w)


def g_play(p):
    return f'<polygon points="7.5,4.5 19.5,12 7.5,19.5" fill="{p["fg"]}" {edge(p, 1.6)}/>'


def g_pause(p):
    return (f'<rect x="5.5" y="4.5" width="4.6" height="15" rx="1.2" fill="{p["fg"]}"/>'
            f'<rect x="13.9" y="4.5" width="4.6" height="15" rx="1.2" fill="{p["fg"]}"/>')


def g_stop(p):
    return f'<rect x="5.5" y="5.5" width="13" height="13" rx="2" fill="{p["fg"]}"/>'


def g_record(p):
    return (f'<circle cx="12" cy="12" r="8.6" {stroke(p, 1.6)}/>'
            f'<circle cx="12" cy="12" r="5" fill="{p.get("dot", RED)}"/>')


def g_backward(p):
    return (f'<rect x="4.5" y="5" width="2.6" height="14" rx="1" fill="{p["fg"]}"/>'
            f'<polygon points="19,5.5 9,12 19,18.5" fill="{p["fg"]}" {edge(p, 1.4)}/>')


def g_forward(p):
    return (f'<rect x="16.9" y="5" width="2.6" height="14" rx="1" fill="{p["fg"]}"/>'
            f'<polygon points="5,5.5 15,12 5,18.5" fill="{p["fg"]}" {edge(p, 1.4)}/>')


def arrow_head(tip, direction, size, fg):
    """A filled triangle whose tip is at `tip`, pointing along `direction` (radians)."""
    bx = tip[0] - size * math.cos(direction)
    by = tip[1] - size * math.sin(direction)
    nx, ny = -math.sin(direction) * size * 0.62, math.cos(direction) * size * 0.62
    pts = [tip, (bx + nx, by + ny), (bx - nx, by - ny)]
    return '<polygon points="%s" fill="%s"/>' % (" ".join(f"{fmt(x)},{fmt(y)}" for x, y in pts), fg)


def arc_arrow(p, cx, cy, r, start_deg, sweep_deg, w=1.9, head=4.2):
    """An arc from start_deg turning sweep_deg (positive: clockwise on screen) with a head at its end."""
    a0 = math.radians(start_deg)
    # Stop the line short of the tip so its round cap stays inside the head.
    trim = math.degrees(head * 0.7 / r) * (1 if sweep_deg > 0 else -1)
    a1 = math.radians(start_deg + sweep_deg - trim)
    a_tip = math.radians(start_deg + sweep_deg)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    large = 1 if abs(sweep_deg - trim) > 180 else 0
    sweep = 1 if sweep_deg > 0 else 0
    tip = (cx + r * math.cos(a_tip), cy + r * math.sin(a_tip))
    tangent = a_tip + (math.pi / 2 if sweep_deg > 0 else -math.pi / 2)
    return (f'<path d="M{fmt(x0)} {fmt(y0)} A{fmt(r)} {fmt(r)} 0 {large} {sweep} {fmt(x1)} {fmt(y1)}" {stroke(p, w)}/>'
            + arrow_head(tip, tangent, head, p["fg"]))


def g_loop(p):
    return (f'<path d="M4 12.5 V10.5 A4 4 0 0 1 8 6.5 H16" {stroke(p, 1.9)}/>'
            + arrow_head((20.5, 6.5), 0, 4.6, p["fg"])
            + f'<path d="M20 11.5 V13.5 A4 4 0 0 1 16 17.5 H8" {stroke(p, 1.9)}/>'
            + arrow_head((3.5, 17.5), math.pi, 4.6, p["fg"]))


def g_gear(p, teeth=8, outer=10.2, inner=7.6, hole=3.2):
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step - math.pi / 2
        for da, r in ((-0.30, inner), (-0.17, outer), (0.17, outer), (0.30, inner)):
            ang = a + da * step * 1.6
            pts.append((12 + r * math.cos(ang), 12 + r * math.sin(ang)))
    ring = "M" + " L".join(f"{fmt(x)} {fmt(y)}" for x, y in pts) + " Z"
    hole_path = (f"M{fmt(12 + hole)} 12 A{fmt(hole)} {fmt(hole)} 0 1 0 {fmt(12 - hole)} 12 "
                 f"A{fmt(hole)} {fmt(hole)} 0 1 0 {fmt(12 + hole)} 12 Z")
    return f'<path d="{ring} {hole_path}" fill="{p["fg"]}" fill-rule="evenodd"/>'


def g_selection_point(p):
    return (f'<circle cx="12" cy="12" r="6.5" {stroke(p, 1.6)}/>'
            f'<path d="M12 2.5 V6 M12 18 V21.5 M2.5 12 H6 M18 12 H21.5" {stroke(p, 1.6)}/>'
            f'<circle cx="12" cy="12" r="2" fill="{p["fg"]}"/>')


def g_thumb(p):
    return (f'<circle cx="12" cy="12" r="11.5" fill="{p["fg"]}"/>'
            f'<circle cx="12" cy="12" r="4.5" fill="{p["bg"]}"/>')


def g_camera(p):
    return (f'<rect x="2.5" y="7" width="19" height="13" rx="2.2" {stroke(p, 1.6)}/>'
            f'<path d="M8 7 L9.6 4.2 H14.4 L16 7" {stroke(p, 1.6)}/>'
            f'<circle cx="12" cy="13.4" r="3.6" {stroke(p, 1.6)}/>'
            f'<circle cx="18.3" cy="10" r="0.95" fill="{p["fg"]}"/>')


def g_video(p):
    return (f'<rect x="2.5" y="6" width="13" height="12" rx="2.2" {stroke(p, 1.6)}/>'
            f'<polygon points="15.5,10.2 21.5,6.8 21.5,17.2 15.5,13.8" fill="{p["fg"]}" {edge(p, 1.2)}/>'
            f'<circle cx="6.5" cy="10" r="1.2" fill="{p["fg"]}"/>')


def frame(p):
    return f'<rect x="2.5" y="3.5" width="19" height="17" rx="2.4" {stroke(p, 1.6)}/>'


def mountains(p):
    return (f'<polyline points="5,17.5 9.5,11.5 13,15.2 15.5,12.8 19,17" {stroke(p, 1.6)}/>'
            f'<circle cx="16.2" cy="8.2" r="1.8" fill="{p["fg"]}"/>')


EVENT_DOTS = ((6.5, 8, True), (11, 6.8, False), (15.5, 8.5, True), (8.5, 12.5, False),
              (13, 12, True), (17.5, 13, False), (6.5, 16.8, True), (11.5, 16.5, True), (16.5, 17, False))


def event_dots(p, dots=EVENT_DOTS):
    out = []
    for x, y, on in dots:
        if on:
            out.append(f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="1.45" fill="{p["fg"]}"/>')
        else:
            out.append(f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="1.1" {stroke(p, 1.0)}/>')
    return "".join(out)


def g_image(p):
    return frame(p) + mountains(p)


def g_dvs(p):
    return frame(p) + event_dots(p)


def g_fusion(p):
    few = ((6.5, 7.5, True), (10.5, 6.8, False), (7.5, 11, False), (12, 9.5, True))
    return frame(p) + mountains(p) + event_dots(p, few)


def g_search(p):
    return (f'<circle cx="10.5" cy="10.5" r="6.3" {stroke(p, 2)}/>'
            f'<path d="M15.3 15.3 L20.5 20.5" {stroke(p, 2.4)}/>')


def g_list(p):
    out = []
    for y in (6.5, 12, 17.5):
        out.append(f'<circle cx="5" cy="{fmt(y)}" r="1.4" fill="{p["fg"]}"/>')
        out.append(f'<path d="M9 {fmt(y)} H20" {stroke(p, 1.8)}/>')
    return "".join(out)


def g_refresh(p):
    return arc_arrow(p, 12, 12, 7.5, 200, 145) + arc_arrow(p, 12, 12, 7.5, 20, 145)


def g_default(p):
    return arc_arrow(p, 12, 12, 7.5, 130, -290) + f'<circle cx="12" cy="12" r="2" fill="{p["fg"]}"/>'


def tray(p):
    return f'<path d="M4 14.5 V19.5 H20 V14.5" {stroke(p, 1.8)}/>'


def g_load(p):
    return tray(p) + f'<path d="M12 3.5 V14 M7.8 10 L12 14.3 L16.2 10" {stroke(p, 1.9)}/>'


def g_export(p):
    return tray(p) + f'<path d="M12 15 V4 M7.8 8 L12 3.7 L16.2 8" {stroke(p, 1.9)}/>'


def g_arrow_down(p):
    return f'<polyline points="6,9.5 12,15.5 18,9.5" {stroke(p, 2.2)}/>'


def g_arrow_up(p):
    return f'<polyline points="6,14.5 12,8.5 18,14.5" {stroke(p, 2.2)}/>'


def g_close(p):
    return f'<path d="M6.5 6.5 L17.5 17.5 M17.5 6.5 L6.5 17.5" {stroke(p, 1.8)}/>'


def g_maximize(p):
    return f'<rect x="6.5" y="6.5" width="11" height="11" rx="1.2" {stroke(p, 1.7)}/>'


def g_minimize(p):
    return f'<path d="M6.5 12 H17.5" {stroke(p, 1.8)}/>'


def g_minus(p):
    return f'<circle cx="12" cy="12" r="10" {stroke(p, 1.7)}/><path d="M7.5 12 H16.5" {stroke(p, 1.9)}/>'


def g_plus(p):
    return (f'<circle cx="12" cy="12" r="10" {stroke(p, 1.7)}/>'
            f'<path d="M7.5 12 H16.5 M12 7.5 V16.5" {stroke(p, 1.9)}/>')


def g_minus_pressed(p):
    return (f'<circle cx="12" cy="12" r="11" fill="{p["fg"]}"/>'
            f'<path d="M7.5 12 H16.5" {stroke({"fg": p["bg"]}, 2)}/>')


def g_plus_pressed(p):
    return (f'<circle cx="12" cy="12" r="11" fill="{p["fg"]}"/>'
            f'<path d="M7.5 12 H16.5 M12 7.5 V16.5" {stroke({"fg": p["bg"]}, 2)}/>')


def g_toast_success(p):
    return (f'<circle cx="12" cy="12" r="11.5" fill="{GREEN}"/>'
            f'<polyline points="6.5,12.5 10.5,16.3 17.5,8.5" {stroke({"fg": WHITE}, 2.6)}/>')


def g_toast_warning(p):
    return (f'<circle cx="12" cy="12" r="11.5" fill="{YELLOW}"/>'
            f'<rect x="10.7" y="5" width="2.6" height="9.2" rx="1.3" fill="{WHITE}"/>'
            f'<circle cx="12" cy="17.6" r="1.6" fill="{WHITE}"/>')


def g_toast_error(p):
    return (f'<circle cx="12" cy="12" r="11.5" fill="{RED}"/>'
            f'<path d="M8 8 L16 16 M16 8 L8 16" {stroke({"fg": WHITE}, 2.6)}/>')


def g_logo(p):
    return (f'<rect x="1" y="1" width="22" height="22" rx="5" fill="{ACCENT}"/>'
            f'<rect x="5.5" y="5.5" width="12" height="3.2" rx="0.9" fill="{WHITE}"/>'
            f'<rect x="9.9" y="5.5" width="3.2" height="13" rx="0.9" fill="{WHITE}"/>'
            f'<circle cx="16.6" cy="13.6" r="1.35" fill="{EVENT_BLUE}"/>'
            f'<circle cx="18.6" cy="17.4" r="1.05" fill="{EVENT_BLUE}"/>'
            f'<circle cx="15.6" cy="18.4" r="0.85" fill="{EVENT_BLUE}"/>')


# --- looks of the states ---

def state_look(state):
    """Returns (colours for the glyph, background fill or None, background opacity)."""
    looks = {
        "rest": ({"fg": ACCENT, "bg": WHITE}, None, 1),
        "hover": ({"fg": HOVER, "bg": WHITE}, TINT_HOVER, 1),
        "pressed": ({"fg": PRESSED, "bg": WHITE}, TINT_PRESSED, 1),
        "disabled": ({"fg": DISABLED, "bg": WHITE, "dot": DISABLED}, None, 1),
        "selected": ({"fg": WHITE, "bg": ACCENT}, ACCENT, 1),
        "white": ({"fg": WHITE, "bg": ACCENT}, None, 1),
        "white_hover": ({"fg": WHITE, "bg": ACCENT}, WHITE, 0.2),
        "white_pressed": ({"fg": WHITE_PRESSED, "bg": ACCENT}, WHITE, 0.32),
        "plain_hover": ({"fg": HOVER, "bg": WHITE}, None, 1),
        "plain_pressed": ({"fg": PRESSED, "bg": WHITE}, None, 1),
    }
    return looks[state]


def svg_document(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')


def icon(glyph, width, height, glyph_px, state="rest", radius=5):
    colours, bg, opacity = state_look(state)
    parts = []
    if bg is not None:
        op = "" if opacity == 1 else f' fill-opacity="{fmt(opacity)}"'
        parts.append(f'<rect x="0" y="0" width="{width}" height="{height}" rx="{fmt(radius)}" fill="{bg}"{op}/>')
    scale = glyph_px / 24
    parts.append(f'<g transform="translate({fmt((width - glyph_px) / 2)},{fmt((height - glyph_px) / 2)}) '
                 f'scale({fmt(scale)})">{glyph(colours)}</g>')
    return svg_document(width, height, "".join(parts))


def switch(on):
    track = ACCENT if on else TRACK_OFF
    knob_x = 26 if on else 10
    body = (f'<rect x="1" y="1" width="34" height="18" rx="9" fill="{track}"/>'
            f'<circle cx="{knob_x}" cy="10" r="7" fill="{WHITE}"/>')
    return svg_document(36, 20, body)


# --- the images, by name ---

def playbar(name, glyph, states):
    return {f"{name}{suffix}": lambda s=state: icon(glyph, 40, 40, 26, s) for suffix, state in states}


CAPS = (("", "rest"), ("_Hover", "hover"), ("_Pressed", "pressed"), ("_Disable", "disabled"))
LOWER = (("", "rest"), ("_hover", "hover"), ("_disable", "disabled"))


def svg_images():
    images = {}
    images.update(playbar("btn_playbar_play", g_play, CAPS))
    images.update(playbar("btn_playbar_pause", g_pause, CAPS))
    images.update(playbar("btn_playbar_stop", g_stop, CAPS))
    images.update(playbar("btn_playbar_record", g_record, CAPS))
    images.update(playbar("btn_playbar_backward", g_backward, CAPS))
    images.update(playbar("btn_playbar_forward", g_forward, CAPS))
    images.update(playbar("btn_playbar_loop", g_loop, CAPS + (("_Selected", "selected"),)))
    images.update(playbar("btn_playbar_DVS", g_dvs, LOWER))
    images.update(playbar("btn_playbar_APS", g_image, LOWER))
    images.update(playbar("btn_playbar_Fusion", g_fusion, LOWER))
    images.update(playbar("btn_playbar_setting", g_gear, LOWER + (("_pressed", "pressed"),)))
    images.update(playbar("btn_playbar_SelectionPoint", g_selection_point, (("", "rest"),)))
    images["btn_playbar_thumbs_disable"] = lambda: icon(g_thumb, 9, 9, 9, "disabled")
    images["btn_setting_thumbs"] = lambda: icon(g_thumb, 9, 9, 9, "rest")

    side = (("", "rest"), ("_hover", "hover"), ("_pressed", "pressed"))
    for name, glyph in (("camera", g_camera), ("DVS", g_dvs), ("APS", g_image), ("video", g_video)):
        images.update(playbar(f"btn_sidebar_{name}", glyph, side))
    images.update(playbar("btn_sidebar_setting", g_gear, side[:2]))
    images.update(playbar("btn_toolbar_setting", g_gear, CAPS[:3] + (("_open_hover", "hover"),)))

    for name, glyph in (("Nav_CloseWindow", g_close), ("Nav_MaximizeWindow", g_maximize),
                        ("Nav_MinimizeWindow", g_minimize)):
        for suffix, state in CAPS[:3]:
            images[f"btn_{name}{suffix}"] = lambda g=glyph, s=state: icon(g, 30, 30, 24, s)
    for suffix, state in (("", "white"), ("_Hover", "white_hover"), ("_Pressed", "white_pressed")):
        images[f"btn_Nav_CloseWindow_White{suffix}"] = lambda s=state: icon(g_close, 30, 30, 24, s)

    for name, glyph in (("Default", g_default), ("Export", g_export), ("Load", g_load), ("Refresh", g_refresh)):
        images[f"btn_Setting_{name}"] = lambda g=glyph: icon(g, 20, 20, 16, "rest", 10)
        images[f"btn_Setting_{name}_pressed"] = lambda g=glyph: icon(g, 20, 20, 16, "pressed", 10)

    for name, glyph in (("camera", g_camera), ("image", g_image), ("video", g_video), ("search", g_search)):
        images[f"btn_{name}"] = lambda g=glyph: icon(g, 30, 30, 22, "rest")
        images[f"btn_{name}_enable"] = lambda g=glyph: icon(g, 30, 30, 22, "selected")
    images["btn_list_file"] = lambda: icon(g_list, 30, 30, 22, "rest")
    images["btn_list_file_pressed"] = lambda: icon(g_list, 30, 30, 22, "pressed")

    for name, glyph in (("bnt_arrow_down", g_arrow_down), ("bnt_arrow_up", g_arrow_up)):
        images[name] = lambda g=glyph: icon(g, 28, 28, 22, "rest")
        images[f"{name}_Pressed"] = lambda g=glyph: icon(g, 28, 28, 22, "plain_pressed")

    images["btn_setting_minus"] = lambda: icon(g_minus, 15, 15, 15, "rest")
    images["btn_setting_minus_pressed"] = lambda: icon(g_minus_pressed, 15, 15, 15, "rest")
    images["btn_setting_plus"] = lambda: icon(g_plus, 15, 15, 15, "rest")
    images["btn_setting_plus_pressed"] = lambda: icon(g_plus_pressed, 15, 15, 15, "rest")
    images["btn_switch_disable"] = lambda: switch(False)
    images["btn_switch_enable"] = lambda: switch(True)

    images["icon_toasts_success"] = lambda: icon(g_toast_success, 15, 15, 15)
    images["icon_toasts_warning"] = lambda: icon(g_toast_warning, 15, 15, 15)
    images["icon_toasts_error"] = lambda: icon(g_toast_error, 15, 15, 15)
    images["icon_toasts_close"] = lambda: icon(
        lambda p: g_close({"fg": TOAST_GREY}), 20, 20, 16)
    images["img_logo_Tavrion"] = lambda: icon(g_logo, 30, 30, 30)
    return images


def logo_with_name(width, height, mark_px, name_px):
    """The logo mark above the name, for the splash and the about box."""
    scale = mark_px / 24
    body = (f'<g transform="translate({fmt((width - mark_px) / 2)},8) scale({fmt(scale)})">{g_logo({})}</g>'
            f'<text x="{fmt(width / 2)}" y="{fmt(8 + mark_px + name_px * 1.25)}" text-anchor="middle" '
            f'font-family="DejaVu Sans" font-weight="bold" font-size="{fmt(name_px)}" '
            f'letter-spacing="1" fill="{ACCENT}">TAVRION</text>')
    return svg_document(width, height, body)


def spinner_frame(index, count, size=150, dots=12):
    """One picture of the busy animation: a ring of dots whose bright head moves one step per frame."""
    body = []
    ring = size * 0.34
    dot = size * 0.052
    for i in range(dots):
        age = (index - i) % dots          # 0: the head
        t = age / (dots - 1)
        r = dot * (1.25 - 0.45 * t)
        colour = mix(ACCENT, "#D4E3EA", t)
        a = 2 * math.pi * i / dots - math.pi / 2
        body.append(f'<circle cx="{fmt(size / 2 + ring * math.cos(a))}" cy="{fmt(size / 2 + ring * math.sin(a))}" '
                    f'r="{fmt(r)}" fill="{colour}"/>')
    return svg_document(size, size, "".join(body))


def mix(a, b, t):
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02X}" for x, y in zip(ca, cb))


# --- output ---

def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def find_tool(names):
    for n in names:
        if os.path.isfile(n) and os.access(n, os.X_OK):
            return n
        found = shutil.which(n)
        if found:
            return found
    return None


def render_png(rsvg, svg_text, out_path, width, height, workdir):
    src = os.path.join(workdir, "in.svg")
    write(src, svg_text)
    subprocess.run([rsvg, "-w", str(width), "-h", str(height), "-o", out_path, src], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                      "..", "..", "viewer", "resources", "img"))
    parser.add_argument("--svg-only", action="store_true", help="write the SVG drawings only")
    args = parser.parse_args()

    assets = os.path.join(args.out, "assets")
    icons = os.path.join(args.out, "icon")
    os.makedirs(assets, exist_ok=True)
    os.makedirs(icons, exist_ok=True)

    images = svg_images()
    for name, make in sorted(images.items()):
        write(os.path.join(assets, name + ".svg"), make())
    print(f"{len(images)} drawings in {os.path.normpath(assets)}")
    if args.svg_only:
        return 0

    rsvg = find_tool(["rsvg-convert"])
    # /usr/bin first: a wrapper of the same name may sit earlier on PATH.
    magick = find_tool(["/usr/bin/convert", "magick"])
    if not rsvg or not magick:
        print("rsvg-convert (librsvg2-bin) and ImageMagick (imagemagick) are needed for the PNGs and the GIF;"
              " use --svg-only to skip them", file=sys.stderr)
        return 1

    with tempfile.TemporaryDirectory() as work:
        mark = icon(g_logo, 64, 64, 64)
        splash = logo_with_name(136, 150, 96, 17)
        render_png(rsvg, mark, os.path.join(assets, "Tavrion logo_navigate.png"), 64, 64, work)
        render_png(rsvg, splash, os.path.join(assets, "Tavrion logo_ system-version.png"), 136, 150, work)
        render_png(rsvg, splash, os.path.join(icons, "Tavrion logo_ system-version.png"), 136, 150, work)
        render_png(rsvg, icon(g_logo, 128, 128, 128), os.path.join(icons, "img_logo_Tavrion.png"), 128, 128, work)

        count = 12
        frames = []
        for i in range(count):
            path = os.path.join(work, f"frame{i:02d}.png")
            render_png(rsvg, spinner_frame(i, count), path, 150, 150, work)
            frames.append(path)
        gif = os.path.join(icons, "waiting.gif")
        subprocess.run([magick, "-delay", "8", "-loop", "0", "-dispose", "Background", *frames,
                        "-channel", "A", "-threshold", "50%", "+channel", "-strip", gif], check=True)
    print(f"PNGs and the animation in {os.path.normpath(icons)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
