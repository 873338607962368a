#!/usr/bin/env python3
"""The listing's work in plain Python, as a yardstick: scandir, one stat per
image, the date order, the subfolders by name, the JSON text. Writes the
reply to stdout.

Usage: python_listing.py FOLDER [SORT]   (SORT "name", "size" or "date")
"""
import json
import os
import sys
import time

SUPPORTED = {".gif", ".ico", ".jpe", ".jpg", ".tif", ".avif", ".jfif", ".jpeg", ".tiff", ".webp",
             ".ai", ".bmp", ".cdr", ".cdt", ".dwg", ".dxf", ".eps", ".png", ".svg"}


def size_text(n):
    if n < 1024:
        return f"{n} B"
    if n < 1048576:
        return f"{n / 1024:.1f} KB"
    return f"{n / 1048576:.2f} MB"


def extension(name):
    dot = name.rfind(".")
    if dot <= 0 or dot == len(name) - 1:
        return ""
    return name[dot:]


def main(folder, sort):
    images, subdirs = [], []
    with os.scandir(folder) as entries:
        for e in entries:
            try:
                if e.is_dir():
                    if not e.name.startswith(("$", ".")):
                        subdirs.append({"name": e.name, "path": os.path.join(folder, e.name)})
                    continue
                if not e.is_file() or extension(e.name).lower() not in SUPPORTED:
                    continue
                st = e.stat()
                images.append({
                    "path": os.path.join(folder, e.name), "name": e.name,
                    "size": st.st_size, "sizeFormatted": size_text(st.st_size),
                    "modified": st.st_mtime,
                    "modifiedFormatted": time.strftime("%d.%m.%Y %H:%M", time.localtime(st.st_mtime)),
                })
            except (OSError, ValueError, OverflowError):
                continue
    if sort == "name":
        images.sort(key=lambda i: i["name"].lower())
    elif sort == "size":
        images.sort(key=lambda i: i["size"], reverse=True)
    else:
        images.sort(key=lambda i: i["modified"], reverse=True)
    subdirs.sort(key=lambda s: s["name"].lower())
    parent = os.path.dirname(folder)
    reply = {
        "folder": folder, "parentFolder": "" if parent == folder else parent,
        "images": images, "subdirs": subdirs,
        "totalImages": len(images), "totalSubdirs": len(subdirs),
        "totalSizeFormatted": size_text(sum(i["size"] for i in images)),
    }
    sys.stdout.write(json.dumps(reply))


if __name__ == "__main__":
    main(os.path.realpath(sys.argv[1]), sys.argv[2] if len(sys.argv) > 2 else "date")
