#!/usr/bin/env python3
"""The Windows program run as a user runs it, under Wine.

mirval.exe is copied with its page into a fresh program folder, started on
its fixed port, asked over HTTP from this (Linux) side, and ended with
Ctrl+C, which must end it with success. A stand-in browser at Edge's place
under LOCALAPPDATA records the arguments it was started with.

Run by CTest in the Windows build with the environment scripts/test-windows
sets up: WINEPREFIX a fresh prefix whose wineserver runs, and a private
network namespace, so the port meets no other program.

    program_under_wine.py APP_DIR ECHO_EXE
"""

import json
import os
import pathlib
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

from wine_checks import PORT, check, get, post_json, summary, windows_path


def write_png(path, width, height):
    """A small RGB PNG, made by libvips's command line on the Linux side."""
    subprocess.run(["vips", "black", str(path), str(width), str(height), "--bands", "3"], check=True)


def wine_variable(name):
    """A variable of the environment Wine gives its programs."""
    out = subprocess.run(["wine", "cmd", "/c", f"echo %{name}%"], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=60).stdout
    return out.decode("utf-8", "replace").strip()


def main():
    app_dir, echo_exe = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    user = next(p for p in (prefix / "drive_c" / "users").iterdir() if p.name != "Public")
    user_win = windows_path(user, prefix)

    work = pathlib.Path(tempfile.mkdtemp(dir=prefix / "drive_c", prefix="mirval-run-"))
    try:
        program = work / "Program Files" / "MIRVAL"
        program.mkdir(parents=True)
        shutil.copy(app_dir / "mirval.exe", program / "mirval.exe")
        # A mark of this run's own, so no other program's answer passes for it.
        index = (app_dir / "index.html").read_bytes() + f"\n<!-- run {random.getrandbits(64)} -->\n".encode()
        (program / "index.html").write_bytes(index)

        # Wine sets LOCALAPPDATA and TEMP from its own settings, whatever the
        # environment says: the stand-in browser goes to that LOCALAPPDATA.
        local = user / "AppData" / "Local"
        edge = local / "Microsoft" / "Edge" / "Application"
        edge.mkdir(parents=True, exist_ok=True)
        shutil.copy(echo_exe, edge / "msedge.exe")
        temp = wine_variable("TEMP")
        echoed = work / "edge-arguments.txt"

        # Wine's Pictures folder is a link to the Linux home: the listing is
        # of a plain folder of drive C.
        photos = work / "Yaz Tatili"
        photos.mkdir()
        (photos / "çiçek.jpg").write_bytes(b"\xff\xd8\xff\xe0 not really a picture")
        (photos / "Deniz Kenarı").mkdir(exist_ok=True)

        env = dict(os.environ)
        env["WINEDEBUG"] = "-all"
        # Wine hands these to the program as its environment.
        env["MIRVAL_ECHO_TO"] = windows_path(echoed, prefix)
        env["WINEPATH"] = ""
        log = open(work / "program.log", "wb")
        proc = subprocess.Popen(["wine", str(program / "mirval.exe")], cwd=work, env=env,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            page = None
            for _ in range(300):
                if proc.poll() is not None:
                    break
                page = get("/")
                if page:
                    break
                time.sleep(0.05)
            check("the program serves its page", page is not None,
                  (work / "program.log").read_text(errors="replace"))
            if page is None:
                return
            check("GET / is index.html", page == (200, "text/html; charset=UTF-8", index), page[:2])

            status, ctype, body = get("/api/initial-folder")
            check("the first folder is the user's Pictures",
                  json.loads(body) == {"folder": user_win + "\\Pictures"}, body)
            check("JSON is ASCII and typed", ctype == "application/json" and body.isascii())

            folder = windows_path(photos, prefix)
            status, _, body = get("/api/load-folder?path=" + urllib.parse.quote(folder, safe=""))
            listing = json.loads(body)
            check("a Turkish-named folder lists", status == 200 and listing.get("folder") == folder, body)
            check("its image by name", [i["name"] for i in listing.get("images", [])] == ["çiçek.jpg"], body)
            check("its subfolder in the Windows form",
                  listing.get("subdirs") == [{"name": "Deniz Kenarı", "path": folder + "\\Deniz Kenarı"}], body)

            image = folder + "\\çiçek.jpg"
            status, ctype, body = get("/image-stream?path=" + urllib.parse.quote(image, safe=""))
            check("the image streams as stored", status == 200 and body == (photos / "çiçek.jpg").read_bytes(),
                  (status, ctype))

            status, body = get("/api/system-tree")[0], json.loads(get("/api/system-tree")[2])
            check("drive C is listed as on Windows",
                  {"name": "Yerel Disk (C:)", "path": "C:\\", "letter": "C"} in body.get("drives", []), body)

            check("a folder outside the program folder is refused", get("/..%5c..%5cwindows%5cwin.ini")[0] == 403)

            write_png(photos / "manzara.png", 3, 2)
            picture = folder + "\\manzara.png"
            status, reply = post_json("/api/rotate", {"path": picture, "degrees": 90})
            check("a picture turns in place", reply == {"status": "ok",
                                                        "message": "90\u00b0 döndürüldü ve kaydedildi."}, reply)
            status, _, body = get("/api/get-details?path=" + urllib.parse.quote(picture, safe=""))
            details = json.loads(body)
            check("its details tell the turned size and format",
                  (details.get("width"), details.get("height"), details.get("format"),
                   details.get("colorMode")) == (2, 3, "PNG", "RGB"), body)

            victim = photos / "silinecek.jpg"
            victim.write_bytes(b"x")
            # The Recycle Bin move starts COM's shell objects, which Wine now and
            # then takes some twenty seconds to bring up in a fresh prefix.
            status, reply = post_json("/api/delete", {"path": image.replace("çiçek", "silinecek")},
                                      timeout=90)
            check("delete moves the file away", reply.get("status") == "ok" and not victim.exists(), reply)

            for _ in range(250):
                if echoed.exists() and echoed.stat().st_size > 0:
                    break
                time.sleep(0.02)
            args = echoed.read_text(encoding="utf-8").splitlines() if echoed.exists() else None
            check("Edge under LOCALAPPDATA was started with the app and profile switches",
                  args == [f"--app=http://127.0.0.1:{PORT}/",
                           "--user-data-dir=" + temp + "\\MIRVAL_EdgeProfile"], args)

            # A second launch finds the port taken, hands its argument over
            # and ends; the running program takes it as its first folder.
            second = subprocess.run(["wine", str(program / "mirval.exe"), folder], cwd=work, env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            check("a second launch hands over and ends with success", second.returncode == 0,
                  second.stdout + second.stderr)
            status, _, body = get("/api/initial-folder")
            check("the running program opens the handed-over folder",
                  json.loads(body) == {"folder": folder}, body)

            proc.send_signal(signal.SIGINT)
            try:
                code = proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                code = None
            check("Ctrl+C ends the program with success", code == 0,
                  f"exit {code}: " + (work / "program.log").read_text(errors="replace"))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            log.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
    sys.exit(summary())
