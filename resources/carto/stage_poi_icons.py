#!/usr/bin/env python3
"""Lays out the built-in POI atlas's sources as the atlas generation reads them: the style JSON, and each style's
icon copied from the icon theme as NAME_CODE.svg. The source lists every style with its name and the icon's path
under the theme's scalable folder ("icon"); the generation ignores both keys of the style JSON.

Usage: stage_poi_icons.py SOURCE.json ICON_ROOT OUT_DIR
"""
import json
import os
import shutil
import sys


def main():
    source, root, out = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        styles = json.load(f)["styles"]
    icons = os.path.join(out, "icons")
    if os.path.isdir(icons):
        shutil.rmtree(icons)
    os.makedirs(icons)
    for style in styles:
        name, code = style["name"], int(style["code"])
        if "_" in name:
            sys.exit(f"stage_poi_icons: the name {name} holds a '_'")
        shutil.copyfile(os.path.join(root, style["icon"]), os.path.join(icons, f"{name}_{code}.svg"))
    temp = os.path.join(out, "styles.json.tmp")
    with open(temp, "w", encoding="utf-8") as f:
        json.dump({"styles": styles}, f)
    os.replace(temp, os.path.join(out, "styles.json"))


if __name__ == "__main__":
    main()
