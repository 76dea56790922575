"""Node's odbc package from the npm registry into a folder of the build, as a user installs it:
its native module built from source against unixODBC's headers, and against the headers of the
Node that runs it rather than a download of them.

    python3 node_package.py FOLDER
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

PACKAGE = "odbc@2"


def node_headers():
    """The prefix whose include/node holds the running Node's headers, if it has them."""
    node = shutil.which("node") or shutil.which("nodejs")
    if node is None:
        sys.exit("node_package: no node on the path")
    prefix = Path(node).resolve().parents[1]
    return prefix if (prefix / "include" / "node" / "node_api.h").is_file() else None


def main(folder):
    Path(folder).mkdir(parents=True, exist_ok=True)
    command = ["npm", "install", "--prefix", folder, "--no-audit", "--no-fund",
               "--build-from-source", PACKAGE]
    headers = node_headers()
    if headers is not None:
        command.insert(2, f"--nodedir={headers}")
    done = subprocess.run(command, timeout=540,
                          env=dict(os.environ, npm_config_update_notifier="false"))
    if done.returncode != 0:
        return done.returncode
    built = list((Path(folder) / "node_modules" / "odbc" / "lib" / "bindings").rglob("odbc.node"))
    if not built:
        sys.exit("node_package: the package installed without its native module")
    print(f"built {built[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
