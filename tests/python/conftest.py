"""Where the module's tests find the public curves and the commands."""
import json
import os
import subprocess

import pytest

GLOW_CURVES = os.environ.get(
    "TSCSIM_GLOW_CURVES_DIR",
    os.path.join(os.path.dirname(__file__), "..", "data", "glow-curves"))


def curve_path(name):
    return os.path.join(GLOW_CURVES, name)


def program(name):
    """The command's path from the build (set by CTest), or skip."""
    path = os.environ.get("TSCSIM_%s_PROGRAM" % name.upper())
    if not path:
        pytest.skip("TSCSIM_%s_PROGRAM is not set (run through ctest)" % name.upper())
    return path


def run(name, *args, check=True):
    done = subprocess.run([program(name), *args], capture_output=True, env={**os.environ, "LC_ALL": "C.UTF-8"})
    if check and done.returncode not in (0, 3):
        raise AssertionError("%s %s failed: %s" % (name, " ".join(args), done.stderr.decode()))
    return done


def run_json(name, *args):
    return json.loads(run(name, *args).stdout)
