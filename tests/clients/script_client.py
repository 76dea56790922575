"""A client's own script through unixODBC on a private Derby: Perl's DBI, PHP, Ruby or Node's odbc
package, or a program built against unixODBC.

    python3 script_client.py LIBRARY SCRIPT

The script finds the connection string in ZN8_CONNECT (and one by the data source's name in
ZN8_DATA_SOURCE), makes its own checks, prints what it saw and ends with a status other than 0
when a check failed.
"""

import os
import subprocess
import sys
from pathlib import Path

import harness

# Debian's pyodbc is built for the system's python.
INTERPRETERS = {".js": ["node"], ".pl": ["perl"], ".php": ["php"], ".py": ["/usr/bin/python3"],
                ".rb": ["ruby"]}
# Debian's Ruby binding looks for the driver manager under names that unixODBC no longer has and
# then fails to allocate an environment; given the library beforehand, it uses that.
ENVIRONMENTS = {".rb": {"LD_PRELOAD": "libodbc.so.2"}}
# A script whose text is in another code page says so, as its user would.
SCRIPT_ENVIRONMENTS = {"php_latin1_client.php": {"ZN8CODEPAGE": "819"}}
# A script of a locale's application runs in that locale, built for it.
SCRIPT_LOCALES = {name: harness.SHIFT_JIS for name in
                  ("dbi_shift_jis_client.pl", "php_shift_jis_client.php", "ruby_shift_jis_client.rb",
                   "shift_jis_client.py")}


def main(library, script):
    script = Path(__file__).resolve().parent / script
    setup = harness.Setup(library, "--authentication")
    try:
        locale = SCRIPT_LOCALES.get(script.name)
        done = subprocess.run([*INTERPRETERS.get(script.suffix, []), str(script)], timeout=240,
                              env=dict(os.environ, ZN8_CONNECT=setup.by_driver(),
                                       **(setup.locale(*locale) if locale else {}),
                                       ZN8_DATA_SOURCE=setup.by_data_source(),
                                       **ENVIRONMENTS.get(script.suffix, {}),
                                       **SCRIPT_ENVIRONMENTS.get(script.name, {})))
    finally:
        setup.close()
    return done.returncode


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
