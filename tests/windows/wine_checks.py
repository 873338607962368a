"""What the tests of the Windows program under Wine share: the checks and
their count, HTTP to the program on its port, and Windows paths in a Wine
prefix."""

import json
import pathlib
import urllib.error
import urllib.request

PORT = 53830
results = {"passed": 0, "failed": 0}


def check(what, ok, detail=""):
    if ok:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print(f"FAILED: {what} {detail}", flush=True)
    return ok


def summary():
    """The closing line, and the exit status it stands for."""
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 1 if results["failed"] else 0


def get(target):
    """One GET; (status, content type, body) or None when nothing answers."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{PORT}{target}", timeout=10) as reply:
            return reply.status, reply.headers.get("Content-Type"), reply.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers.get("Content-Type"), e.read()
    except OSError:
        return None


def post_json(target, body, timeout=10):
    data = json.dumps(body).encode()
    req = urllib.request.Request(f"http://127.0.0.1:{PORT}{target}", data=data,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=timeout) as reply:
        return reply.status, json.loads(reply.read())


def windows_path(unix_path, prefix):
    """The Windows path of a file under the prefix's drive C:."""
    rel = pathlib.Path(unix_path).relative_to(prefix / "drive_c")
    return "C:\\" + "\\".join(rel.parts)
