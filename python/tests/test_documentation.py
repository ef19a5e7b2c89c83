# The examples of the documentation run and print what it says they print.
import ast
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


def example_prints_what_the_page_shows(page, heading, cwd):
    """The first Python block after heading in page runs, from cwd, and prints
    the indented block that follows "prints"."""
    section = (ROOT / page).read_text().split(heading, 1)[1]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    shown = re.search(r"\nprints[^\n]*\n\n((?:    .*\n)+)", section).group(1)
    done = subprocess.run([sys.executable, "-c", code], cwd=cwd, env=os.environ,
                          capture_output=True, text=True, check=True)
    assert done.stdout == "".join(line[4:] + "\n" for line in shown.splitlines())


def test_the_readme_example_prints_what_the_readme_shows():
    example_prints_what_the_page_shows("README.md", "## Python", ROOT)


# From a folder of their own, as a user runs them: they need no file of the source tree.
def test_the_first_python_example_prints_what_its_page_shows(tmp_path):
    example_prints_what_the_page_shows("docs/python.md", "## A first example", tmp_path)


def test_the_gamma_method_example_prints_what_its_page_shows(tmp_path):
    example_prints_what_the_page_shows("docs/gamma-method.md", "## From Python: replicas and a ratio", tmp_path)


def test_the_many_chains_example_prints_what_its_page_shows():
    example_prints_what_the_page_shows("docs/chains.md", "## Many chains at once", ROOT)


def test_the_type_stubs_beside_the_module_give_every_public_function_and_field():
    package = Path(quorv.__file__).parent
    assert (package / "py.typed").exists()
    stub = ast.parse((package / "__init__.pyi").read_text())
    functions = {n.name: [a.arg for a in n.args.args] for n in stub.body if isinstance(n, ast.FunctionDef)}
    classes = {
        n.name: {f.name for f in n.body if isinstance(f, ast.FunctionDef)}
        for n in stub.body
        if isinstance(n, ast.ClassDef)
    }
    assert set(functions) | set(classes) == set(quorv.__all__)
    for name, parameters in functions.items():
        signature = getattr(quorv, name).__doc__.splitlines()[0].split("->")[0]
        assert re.findall(r"(\w+):", signature) == parameters, name
    for name, fields in classes.items():
        if name == "Accumulator":  # not a result type: each member of the stub is the class's
            assert all(hasattr(quorv.Accumulator, member) for member in fields)
            continue
        properties = {k for k, v in vars(getattr(quorv, name)).items() if isinstance(v, property)}
        assert fields == properties, name


# What the stub must say a field of each kind returns, in a result and in a batch.
ONE_RESULT = {"float": "float", "int": "int", "bool": "bool", "array": "NDArray[np.float64]",
              "verdict": "tuple[str, ...]"}
IN_A_BATCH = {"float": "NDArray[np.float64]", "int": "NDArray[np.int64]", "bool": "NDArray[np.bool_]",
              "verdict": "NDArray[np.uint32]"}


def test_the_stub_gives_the_fields_of_each_result_type_in_the_order_and_kind_of_its_table():
    from quorv import _core
    stub = ast.parse((Path(quorv.__file__).parent / "__init__.pyi").read_text())
    declared = {
        n.name: [(f.name, ast.unparse(f.returns)) for f in n.body if isinstance(f, ast.FunctionDef)]
        for n in stub.body
        if isinstance(n, ast.ClassDef)
    }
    one = {"series_summary": "series_summary", "uneven_summary": "uneven_summary",
           "density_histogram": "density_histogram", "gamma_result": "gamma_result"}
    batch = {"series_summaries": "series_summary", "chains_summaries": "chains_summary",
             "posterior_summaries": "posterior_summary",
             "gamma_results": "gamma_result"}
    for stub_class, table in one.items():
        rows = _core._result_fields[table]
        assert declared[stub_class] == [(name, ONE_RESULT[kind]) for name, kind, _ in rows], stub_class
    for stub_class, table in batch.items():
        rows = [row for row in _core._result_fields[table] if row[1] != "array"]
        assert declared[stub_class] == [(name, IN_A_BATCH[kind]) for name, kind, _ in rows], stub_class
    assert set(_core._result_fields) == set(one.values()) | set(batch.values())


def shell_examples(text):
    """(command, what it prints) of every `    $ ` line of text that runs the
    program, the lines below it up to a blank line or the next command."""
    lines = text.splitlines()
    for k, line in enumerate(lines):
        if not line.startswith("    $ ") or not re.search(r"(^|[ |])(\./build/)?quorv ", line[6:] + " "):
            continue
        shown = []
        for below in lines[k + 1:]:
            if not below.startswith("    ") or below.startswith("    $ "):
                break
            shown.append(below[4:])
        yield line[6:], "".join(s + "\n" for s in shown)


def test_the_shell_examples_of_the_readme_and_the_docs_print_what_they_show():
    program = os.environ["QUORV_PROGRAM"]
    tried = 0
    for page in ["README.md", *sorted(p.relative_to(ROOT).as_posix() for p in (ROOT / "docs").glob("*.md"))]:
        for command, shown in shell_examples((ROOT / page).read_text()):
            runnable = re.sub(r"(^|(?<=[ |]))(\./build/)?quorv ", program + " ", command)
            done = subprocess.run(["bash", "-c", runnable + " 2>&1"], cwd=ROOT, capture_output=True, text=True)
            assert done.stdout == shown, (page, command)
            tried += 1
    assert tried >= 10


def test_the_links_of_the_readme_and_the_docs_reach_their_pages_and_headings():
    def anchor(heading):
        return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")

    for page in [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]:
        for target in re.findall(r"\]\(([^)#:]+\.(?:md|png))(#[^)]*)?\)", page.read_text()):
            path, fragment = (page.parent / target[0]).resolve(), target[1][1:]
            assert path.exists(), (page.name, target)
            if fragment:
                headings = re.findall(r"^#+ (.*)$", path.read_text(), re.M)
                assert fragment in {anchor(h) for h in headings}, (page.name, target)
