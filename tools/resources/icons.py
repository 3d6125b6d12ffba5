#!/usr/bin/python3
"""Writes resources/icons/: one SVG per system symbol name the program shows, copied from the Lucide
icon set (npm `lucide-static`, ISC licence), and resources/icons/LICENSE with the set's licence.

The views keep the symbol names of the design (`doc.on.doc`, `wand.and.stars`...); MAPPING below says
which Lucide icon stands for each. Names in EMPTY are deliberately drawn as nothing (application ids,
brand logos). The icons are outlines in `currentColor`; the views tint them when drawing.
"""
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "resources", "icons")
PACKAGE = "lucide-static@0.469.0"

MAPPING = {
    # Panel buttons.
    "doc.on.doc": "copy",
    "scissors": "scissors",
    "doc.on.clipboard": "clipboard-paste",
    "doc.on.clipboard.fill": "clipboard-paste",
    "magnifyingglass": "search",
    "translate": "languages",
    "wand.and.stars": "wand-sparkles",
    "textformat.abc.dottedunderline": "spell-check",
    "quote.opening": "quote",
    "character.book.closed": "book-a",
    "ellipsis": "ellipsis",
    "ellipsis.circle": "circle-ellipsis",
    "ellipsis.rectangle.fill": "rectangle-ellipsis",
    # Symbols a user command or a collection may show.
    "abc": "a-large-small",
    "airplane": "plane",
    "alarm": "alarm-clock",
    "antenna.radiowaves.left.and.right": "radio-tower",
    "apple.terminal": "square-terminal",
    "app.dashed": "square-dashed",
    "archivebox": "archive",
    "arrow.2.squarepath": "repeat-2",
    "arrow.down": "arrow-down",
    "arrow.down.circle": "circle-arrow-down",
    "arrow.down.circle.fill": "circle-arrow-down",
    "arrow.down.doc": "file-down",
    "arrow.left.and.right": "move-horizontal",
    "arrow.right": "arrow-right",
    "arrow.triangle.2.circlepath": "refresh-cw",
    "arrow.up.forward.app": "square-arrow-out-up-right",
    "arrow.up.right.square": "square-arrow-up-right",
    "arrow.uturn.backward": "undo-2",
    "at": "at-sign",
    "banknote": "banknote",
    "barcode": "barcode",
    "battery.75percent": "battery-medium",
    "bell": "bell",
    "bolt": "zap",
    "book": "book-open",
    "book.closed": "book",
    "bookmark": "bookmark",
    "bubble.left": "message-square",
    "bubble.left.and.bubble.right": "messages-square",
    "building.2": "building-2",
    "calendar": "calendar",
    "camera": "camera",
    "car": "car",
    "cart": "shopping-cart",
    "character": "type",
    "character.bubble": "message-square-text",
    "character.cursor.ibeam": "text-cursor-input",
    "chart.bar": "chart-column",
    "chart.line.uptrend.xyaxis": "chart-line",
    "chart.pie": "chart-pie",
    "checkmark.circle": "circle-check",
    "checkmark.circle.fill": "circle-check",
    "checkmark.seal.fill": "badge-check",
    "chevron.down": "chevron-down",
    "chevron.left": "chevron-left",
    "chevron.left.forwardslash.chevron.right": "code-xml",
    "chevron.right": "chevron-right",
    "circle.hexagongrid": "hexagon",
    "circle.slash": "ban",
    "clock": "clock",
    "clock.arrow.circlepath": "history",
    "cloud": "cloud",
    "command": "command",
    "cpu": "cpu",
    "creditcard": "credit-card",
    "crown": "crown",
    "cube": "box",
    "curlybraces": "braces",
    "curlybraces.square": "square-code",
    "dice": "dices",
    "doc": "file",
    "doc.badge.plus": "file-plus",
    "doc.plaintext": "file-text",
    "doc.richtext": "file-type",
    "doc.text": "file-text",
    "doc.text.magnifyingglass": "file-search",
    "dollarsign.circle": "circle-dollar-sign",
    "envelope": "mail",
    "exclamationmark.triangle": "triangle-alert",
    "exclamationmark.triangle.fill": "triangle-alert",
    "externaldrive": "hard-drive",
    "eye": "eye",
    "eye.slash.fill": "eye-off",
    "eyedropper": "pipette",
    "film": "film",
    "flag": "flag",
    "flame": "flame",
    "folder": "folder",
    "folder.badge.plus": "folder-plus",
    "function": "square-function",
    "gearshape": "settings",
    "gearshape.2": "cog",
    "gift": "gift",
    "globe": "globe",
    "globe.europe.africa": "earth",
    "hammer": "hammer",
    "hand.raised.fill": "hand",
    "hand.raised.slash": "hand-metal",
    "hand.tap.fill": "pointer",
    "heart": "heart",
    "highlighter": "highlighter",
    "hourglass": "hourglass",
    "house": "house",
    "info.circle": "info",
    "info.circle.fill": "info",
    "key": "key",
    "key.horizontal": "key-round",
    "keyboard.fill": "keyboard",
    "ladybug": "bug",
    "ladybug.fill": "bug",
    "leaf": "leaf",
    "lightbulb": "lightbulb",
    "line.3.horizontal": "menu",
    "line.3.horizontal.decrease": "list-filter",
    "link": "link",
    "list.bullet": "list",
    "list.bullet.indent": "indent-increase",
    "list.clipboard": "clipboard-list",
    "list.number": "list-ordered",
    "location": "navigation",
    "lock": "lock",
    "lock.open": "lock-open",
    "map": "map",
    "mappin": "map-pin",
    "memorychip": "memory-stick",
    "message": "message-circle",
    "mic": "mic",
    "minus.circle": "circle-minus",
    "moon": "moon",
    "music.note": "music",
    "network": "network",
    "note.text": "notebook-text",
    "number": "hash",
    "paintbrush": "paintbrush",
    "paintpalette": "palette",
    "paperclip": "paperclip",
    "paperplane": "send",
    "pencil": "pencil",
    "pencil.and.outline": "pencil-line",
    "pencil.circle.fill": "pencil",
    "percent": "percent",
    "person": "user",
    "person.2": "users",
    "phone": "phone",
    "photo": "image",
    "photo.badge.exclamationmark": "image-off",
    "photo.on.rectangle": "images",
    "play.rectangle": "square-play",
    "plus.circle": "circle-plus",
    "plusminus": "diff",
    "printer": "printer",
    "puzzlepiece": "puzzle",
    "qrcode": "qr-code",
    "questionmark.circle": "circle-help",
    "quote.bubble": "message-square-quote",
    "rectangle.and.hand.point.up.left.fill": "mouse-pointer-click",
    "rectangle.bottomthird.inset.filled": "panel-bottom",
    "rectangle.inset.bottomleft.filled": "panel-bottom-open",
    "rectangle.inset.bottomright.filled": "panel-bottom-open",
    "rectangle.inset.topleft.filled": "panel-top-open",
    "rectangle.inset.topright.filled": "panel-top-open",
    "rectangle.topthird.inset.filled": "panel-top",
    "ruler": "ruler",
    "safari": "compass",
    "scalemass": "weight",
    "server.rack": "server",
    "shield": "shield",
    "shippingbox": "package",
    "slider.horizontal.3": "sliders-horizontal",
    "sparkles": "sparkles",
    "speaker.wave.2": "volume-2",
    "square.and.pencil": "square-pen",
    "square.grid.2x2": "layout-grid",
    "square.grid.2x2.fill": "layout-grid",
    "star": "star",
    "sum": "sigma",
    "sun.max": "sun",
    "switch.2": "toggle-left",
    "tablecells": "table",
    "tag": "tag",
    "target": "target",
    "terminal": "terminal",
    "text.alignleft": "align-left",
    "text.append": "list-plus",
    "text.badge.plus": "text-cursor-input",
    "text.book.closed": "book-text",
    "text.bubble": "message-square-text",
    "text.insert": "text-cursor",
    "text.justify": "align-justify",
    "text.magnifyingglass": "text-search",
    "text.quote": "text-quote",
    "text.viewfinder": "scan-text",
    "textformat": "type",
    "textformat.abc": "a-large-small",
    "textformat.alt": "case-sensitive",
    "textformat.size": "a-arrow-up",
    "timer": "timer",
    "translation.browser": "globe",
    "trash": "trash-2",
    "tray": "inbox",
    "tray.full": "inbox",
    "video": "video",
    "waveform": "audio-waveform",
    "wifi": "wifi",
    "wrench.and.screwdriver": "wrench",
    "xmark.circle": "circle-x",
    "xmark.circle.fill": "circle-x",
    "xmark.octagon.fill": "octagon-x",
}

# Shown as nothing on purpose: a brand mark we may not draw.
EMPTY = ["apple.logo"]


def main():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["npm", "pack", PACKAGE, "--silent"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        archive = [n for n in os.listdir(folder) if n.endswith(".tgz")][0]
        with tarfile.open(os.path.join(folder, archive)) as tar:
            # Only plain files under package/: no links, no paths leaving the folder.
            members = [m for m in tar.getmembers()
                       if m.isfile() and m.name.startswith("package/") and ".." not in m.name.split("/")]
            tar.extractall(folder, members=members)
        icons = os.path.join(folder, "package", "icons")
        missing = [lucide for lucide in MAPPING.values() if not os.path.exists(os.path.join(icons, lucide + ".svg"))]
        if missing:
            sys.exit("not in the icon set: " + ", ".join(sorted(set(missing))))
        shutil.rmtree(OUT, ignore_errors=True)
        os.makedirs(OUT)
        for symbol, lucide in sorted(MAPPING.items()):
            shutil.copyfile(os.path.join(icons, lucide + ".svg"), os.path.join(OUT, symbol + ".svg"))
        shutil.copyfile(os.path.join(folder, "package", "LICENSE"), os.path.join(OUT, "LICENSE"))
        with open(os.path.join(OUT, "EMPTY"), "w", encoding="utf-8") as f:
            f.write("".join(name + "\n" for name in EMPTY))
    print(f"{len(MAPPING)} icons written to {OUT}")


if __name__ == "__main__":
    main()
