"""Runs a client's test program as an application of Shift-JIS, in a locale built for it:

    python3 as_shift_jis.py PROGRAM [ARGUMENTS]

The program starts its own server, which keeps a locale of its own.
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

import harness

if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="zn8-locale-") as folder:
        environment = harness.build_locale(Path(folder), *harness.SHIFT_JIS)
        program = Path(__file__).resolve().parent / sys.argv[1]
        sys.exit(subprocess.run([sys.executable, str(program), *sys.argv[2:]],
                                env=dict(os.environ, **environment)).returncode)
