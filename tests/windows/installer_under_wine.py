#!/usr/bin/env python3
"""The Windows packages as a user gets them, under Wine.

cpack makes the installer (NSIS) and the portable copy (ZIP) from the build
folder. The ZIP holds the program folder; mirval.exe carries the icon and
the version in its file properties. The installer runs silently into a
Program Files folder of the test's own and leaves the program, the page,
the uninstaller, a Start-menu entry and "Open with" for every extension the
listing shows. The installed program, started by that "Open with" command
on a picture, from a read-only program folder (a read-only bind mount in a
private mount namespace: under Wine, permissions stop nothing), serves its
page, opens the picture and writes its settings under %APPDATA%\\MIRVAL.
The uninstaller, run silently while the program still runs, ends it and
removes the program folder, the menu entry and the registrations.

Run by CTest in the Windows build with the environment scripts/test-windows
sets up (HOME and the XDG folders in a temporary place, a private network
namespace, root or a mapped root). It runs itself again in a private mount
namespace with a Wine prefix of its own: the read-only mount holds for Wine
only when the wineserver, which opens the files, runs behind it too. A
stand-in browser at Edge's place takes the page's address.

    installer_under_wine.py BUILD_DIR SOURCE_DIR ECHO_EXE VERSION
"""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import zipfile

from wine_checks import check, get, summary, windows_path

PROGID = "MIRVAL.Picture"


def wine(*args, timeout=120, env=None):
    return subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=timeout, env=env)


def classes(work, prefix, name):
    """HKLM\\Software\\Classes (64-bit view): {lower-cased key: [its value lines]}."""
    out = work / f"{name}.reg"
    wine("reg", "export", r"HKLM\Software\Classes", windows_path(out, prefix), "/y", "/reg:64")
    data = out.read_bytes() if out.exists() else b""
    text = data.decode("utf-16") if data.startswith(b"\xff\xfe") else data.decode("utf-8", "replace")
    keys, current = {}, None
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1].lower()
            keys[current] = []
        elif current is not None and line:
            keys[current].append(line)
    return keys


def listed_extensions(source_dir):
    header = (source_dir / "src" / "previews" / "image_extensions.h").read_text()
    body = re.search(r"SUPPORTED_EXTENSIONS = \{([^}]*)\}", header).group(1)
    return re.findall(r'"(\.[a-z0-9]+)"', body)


def main():
    build, source = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    echo_exe, version = pathlib.Path(sys.argv[3]), sys.argv[4]
    extensions = listed_extensions(source)

    # A Wine prefix of the test's own, whose wineserver (which opens the
    # files for every Wine program) runs in this mount namespace and so
    # sees the read-only mount made here.
    top_work = pathlib.Path(tempfile.mkdtemp(prefix="mirval-package-"))
    prefix = top_work / "prefix"
    prefix.mkdir()
    os.environ["WINEPREFIX"] = str(prefix)
    os.environ["WINEDEBUG"] = "-all"
    proc = None
    log = None
    mounted = False
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The server first, its streams on /dev/null (one started later by
        # a Wine program would hold that program's pipes open).
        subprocess.run(["wineserver", "-p"], **quiet, timeout=60)
        subprocess.run(["wineboot", "--init"], **quiet, timeout=120)
        drive_c = prefix / "drive_c"
        user = next(p for p in (drive_c / "users").iterdir() if p.name != "Public")
        work = drive_c / "mirval-install"
        work.mkdir()

        made = subprocess.run(["cpack", "-G", "NSIS;ZIP", "-B", str(work / "out")], cwd=build,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        if not check("cpack makes the installer and the ZIP", made.returncode == 0,
                     made.stdout + made.stderr):
            return
        installer = work / "out" / f"mirval-{version}-win64.exe"
        portable = work / "out" / f"mirval-{version}-win64.zip"
        if not check("both packages are there", installer.is_file() and portable.is_file(),
                     sorted(p.name for p in (work / "out").iterdir())):
            return

        # The portable copy: the program folder as it is, with no settings.
        names = zipfile.ZipFile(portable).namelist()
        top = f"mirval-{version}-win64/"
        check("the ZIP holds mirval.exe with the page beside it",
              {top + "mirval.exe", top + "index.html", top + "mirval.svg"} <= set(names), names)
        check("the ZIP carries no settings", not any(n.endswith("config.json") for n in names))

        # The file properties, read back by windres from the program.
        shown = subprocess.run(["x86_64-w64-mingw32-windres", "-i", str(build / "app" / "mirval.exe"),
                                "-O", "rc"], capture_output=True, timeout=60).stdout.decode(errors="replace")
        numbers = r",\s*".join(re.escape(n) for n in version.split(".") + ["0"])
        check("mirval.exe has the program's version", re.search(r"FILEVERSION\s+" + numbers, shown)
              and re.search(r'VALUE "ProductVersion", "%s' % re.escape(version), shown), shown[-1500:])
        check("mirval.exe has its icon", re.search(r"^1 ICON", shown, re.M) is not None
              or "ICON" in shown.split("VERSIONINFO")[0], shown[:300])

        # Installed silently into a Program Files folder of the test's own.
        program = work / "Program Files" / "MIRVAL"
        # /D= must come last and unquoted, spaces and all: cmd passes the line
        # on as it is written, where Wine would quote an argument.
        run = wine("cmd", "/c", f"start /wait {windows_path(installer, prefix)} /S /D={windows_path(program, prefix)}",
                   timeout=180)
        check("the silent install ends with success", run.returncode == 0, run.stdout + run.stderr)
        for name in ("mirval.exe", "index.html", "mirval.svg", "Uninstall.exe"):
            check(f"the program folder has {name}", (program / name).is_file(),
                  sorted(p.name for p in program.iterdir()) if program.exists() else "no folder")
        check("no settings are installed", not (program / "config.json").exists())
        menu = list(drive_c.glob("**/Start Menu/Programs/MIRVAL/MIRVAL.lnk"))
        exe = windows_path(program, prefix) + "\\mirval.exe"
        link = menu[0].read_bytes() if len(menu) == 1 else b""
        check("a Start-menu entry that starts the installed program",
              exe.encode() in link or exe.encode("utf-16-le") in link, menu)

        keys = classes(work, prefix, "installed")
        command_key = f"hkey_local_machine\\software\\classes\\{PROGID.lower()}\\shell\\open\\command"
        command_values = keys.get(command_key, [])
        command = json.loads(command_values[0][2:]) if command_values and command_values[0].startswith("@=") else ""
        check("Open with runs the installed program on the file",
              command.lower() == f'"{exe}" "%1"'.lower(), command_values)
        missing = [e for e in extensions
                   if not any(v.lower().startswith(f'"{PROGID.lower()}"=hex(0)') for v in
                              keys.get(f"hkey_local_machine\\software\\classes\\{e}\\openwithprogids", []))]
        check("every listed extension offers MIRVAL under Open with", not missing, missing)
        supported = keys.get("hkey_local_machine\\software\\classes\\applications\\mirval.exe\\supportedtypes", [])
        check("the application names the types it opens",
              sorted(l.split("=")[0].strip('"') for l in supported) == sorted(extensions), supported)

        # A picture opened through the registered command, the program
        # folder read-only in a private mount namespace.
        photos = work / "Tatil Resimleri"
        photos.mkdir()
        picture = photos / "kuş.png"
        shutil.copy(build / "icons" / "mirval-16.png", picture)
        picture_win = windows_path(picture, prefix)
        # The command as Windows splits it: quoted parts, %1 the file's path.
        command = [part.replace("%1", picture_win) for part in re.findall(r'"([^"]*)"', command)]
        if not check("the command is the program and the file", len(command) == 2, command):
            return

        local = user / "AppData" / "Local"
        edge = local / "Microsoft" / "Edge" / "Application"
        edge.mkdir(parents=True, exist_ok=True)
        shutil.copy(echo_exe, edge / "msedge.exe")
        env = dict(os.environ, WINEPATH="", MIRVAL_ECHO_TO=windows_path(work / "edge-arguments.txt", prefix))
        subprocess.run(["mount", "--bind", str(program), str(program)], check=True)
        mounted = True
        subprocess.run(["mount", "-o", "remount,bind,ro", str(program)], check=True)
        check("the program folder is read-only", not os.access(program, os.W_OK))
        log = open(work / "program.log", "wb")
        proc = subprocess.Popen(["wine", *command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT)
        page = None
        for _ in range(400):
            if proc.poll() is not None:
                break
            page = get("/")
            if page:
                break
            time.sleep(0.05)
        if not check("the installed program serves its page", page is not None,
                     (work / "program.log").read_text(errors="replace")):
            return
        check("the page is the installed one", (page[0], page[2]) == (200, (program / "index.html").read_bytes()),
              page[:2])
        status, _, body = get("/api/initial-folder")
        check("the program opens the picture it was given",
              json.loads(body) == {"folder": windows_path(photos, prefix), "file": picture_win}, body)
        status, _, body = get("/api/load-folder?path=" + urllib.parse.quote(windows_path(photos, prefix), safe=""))
        check("its folder lists", status == 200 and [i["name"] for i in json.loads(body).get("images", [])]
              == ["kuş.png"], body)

        settings = user / "AppData" / "Roaming" / "MIRVAL" / "config.json"
        for _ in range(100):
            if settings.exists():
                break
            time.sleep(0.05)
        check("the settings go under %APPDATA%\\MIRVAL", settings.is_file())
        if settings.is_file():
            check("they remember the listed folder", "Tatil Resimleri" in settings.read_text(encoding="utf-8"),
                  settings.read_text(encoding="utf-8"))
        check("nothing is written into the program folder",
              not (program / "config.json").exists() and not (program / ".probe").exists())

        # The uninstaller, while the program runs, the folder writable again
        # (the running program keeps the detached mount). It copies itself
        # away and goes on from there, so the folder is watched until gone.
        subprocess.run(["umount", "-l", str(program)], check=True)
        mounted = False
        run = wine(str(program / "Uninstall.exe"), "/S", timeout=120)
        check("the silent uninstall starts", run.returncode == 0, run.stdout + run.stderr)
        for _ in range(600):
            if not program.exists():
                break
            time.sleep(0.05)
        check("the uninstaller removes the program folder", not program.exists(),
              sorted(p.name for p in program.iterdir()) if program.exists() else "")
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            pass
        check("the uninstaller ends the running program", proc.poll() is not None)
        check("the Start-menu entry is gone", not menu[0].exists() if menu else True)
        keys = classes(work, prefix, "removed")
        left = [k for k in keys if PROGID.lower() in k or "applications\\mirval.exe" in k]
        left += [k for k, values in keys.items() if any(PROGID.lower() in v for v in values)]
        check("the registrations are gone", not left, left)
    finally:
        if mounted:
            subprocess.run(["umount", "-l", str(program)])
        if proc is not None and proc.poll() is None:
            proc.kill()
            proc.wait()
        if log is not None:
            log.close()
        subprocess.run(["wineserver", "-k"], **quiet)
        shutil.rmtree(top_work, ignore_errors=True)


if __name__ == "__main__":
    # Run again in a private mount namespace, for the read-only mount.
    if os.environ.get("MIRVAL_PACKAGE_TEST_MOUNTS") != "1":
        os.environ["MIRVAL_PACKAGE_TEST_MOUNTS"] = "1"
        try:
            os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable, *sys.argv])
        except OSError as e:
            print(f"FAILED: no private mount namespace: {e}")
            sys.exit(1)
    main()
    sys.exit(summary())
