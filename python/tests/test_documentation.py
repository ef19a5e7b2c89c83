# The examples of the documentation run and print what it says they print.
import doctest
import os
import re
import subprocess
import sys
from pathlib import Path

import quorv

ROOT = Path(__file__).parents[2]


def test_the_examples_in_help_quorv():
    failed, tried = doctest.testmod(quorv)
    assert tried > 0 and failed == 0


def test_the_readme_example_prints_what_the_readme_shows():
    section = (ROOT / "README.md").read_text().split("## Use it from Python", 1)[1]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    shown = re.search(r"prints.*?:\n\n((?:    .*\n)+)", section).group(1)
    done = subprocess.run([sys.executable, "-c", code], cwd=ROOT, env=os.environ,
                          capture_output=True, text=True, check=True)
    assert done.stdout == "".join(line[4:] + "\n" for line in shown.splitlines())


def test_the_many_chains_example_prints_what_the_readme_shows():
    section = (ROOT / "README.md").read_text().split("## Many chains at once", 1)[1]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    shown = re.search(r"\nprints\n\n((?:    .*\n)+)", section).group(1)
    done = subprocess.run([sys.executable, "-c", code], cwd=ROOT, env=os.environ,
                          capture_output=True, text=True, check=True)
    assert done.stdout == "".join(line[4:] + "\n" for line in shown.splitlines())
