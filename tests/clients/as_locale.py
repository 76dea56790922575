"""Runs a client's test program as an application of another code page, in a locale built for it:

    python3 as_locale.py shift_jis|latin1 PROGRAM [ARGUMENTS]

The program starts its own server, which keeps a locale of its own.
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

import harness

LOCALES = {"shift_jis": harness.SHIFT_JIS, "latin1": harness.LATIN1}

if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="zn8-locale-") as folder:
        environment = harness.build_locale(Path(folder), *LOCALES[sys.argv[1]])
        program = Path(__file__).resolve().parent / sys.argv[2]
        sys.exit(subprocess.run([sys.executable, str(program), *sys.argv[3:]],
                                env=dict(os.environ, **environment)).returncode)
