"""The examples users meet first: the README's opening example prints what its
comments say, and the tour that `make demo` runs ends cleanly and shows the
calculus, solving and compiled functions users come for."""
import ast
import contextlib
import io
import os
import pathlib
import subprocess
import sys
import re
import warnings

import mpmath
import pytest

import quorvane as qv

ROOT = pathlib.Path(__file__).resolve().parents[3]


def readme_example():
    """The source lines of the README's first Python block."""
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    start = text.index("```python\n") + len("```python\n")
    return text[start:text.index("```", start)].splitlines()


def expected_outputs(lines):
    """(statement, expected text) per top-level print of the example: the
    comment on its line, or the comment lines right after it. An expected
    text ending in " ..." is a prefix of the output."""
    out = []
    for i, line in enumerate(lines):
        if not line.startswith("print("):
            continue
        code, _, comment = line.partition("  # ")
        if not comment and i + 1 < len(lines) and lines[i + 1].lstrip().startswith("# "):
            comment = lines[i + 1].lstrip()[2:]
        out.append((code.strip(), comment.strip()))
    return out


def test_readme_example_prints_what_its_comments_say():
    lines = readme_example()
    cases = expected_outputs(lines)
    assert len(cases) >= 10 and all(expected for _, expected in cases)
    for wanted in ("qv.integrate(", "qv.limit(", "qv.series(", "qv.solve(", "f(["):
        assert any(wanted in code for code, _ in cases), wanted
    namespace = {}
    prints = iter(cases)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # compile_expr says it interprets
        for node in ast.parse("\n".join(lines)).body:
            source = ast.unparse(node)
            buffer = io.StringIO()
            with contextlib.redirect_stdout(buffer):
                exec(compile(ast.Module([node], []), "README.md", "exec"), namespace)
            if not source.startswith("print("):
                continue
            code, expected = next(prints)
            printed = buffer.getvalue().rstrip("\n")
            if expected.endswith(" ..."):
                assert printed.startswith(expected[:-4]), (code, printed)
            else:
                assert printed == expected, (code, printed)


@pytest.fixture(scope="module")
def tour_output():
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(qv.__file__).parent))
    run = subprocess.run([sys.executable, str(ROOT / "examples" / "tour.py")], capture_output=True, text=True,
                         env=env, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stderr == ""  # the compile_expr warning is caught, nothing else is said
    return run.stdout


def test_tour_runs_and_shows_what_users_come_for_first(tour_output):
    out = tour_output
    for line in ("integral   = (exp(x) * (x + -1))", "integral   = atan(x)", "limit      = 1 (sin(x)/x at 0)",
                 "limit      = exp(1) ((1 + 1/x)^x at infinity)", "solve      : [{x: 2, y: 1}]",
                 "compiled   : 9.0 "):
        assert line in out, line
    assert "series     = " in out and "O(x^6)" in out
    assert out.count("certified  : True") == 2


def test_tour_shows_enclosures_that_hold_their_values(tour_output):
    # A ball's text rounds its midpoint to 6 decimals, which falls outside a
    # radius of 1e-39: the tour shows each enclosure by its ends.
    lines = tour_output.splitlines()
    pair = re.compile(r"\[(-?[0-9.e+-]+), (-?[0-9.e+-]+)\]")
    with mpmath.workprec(200):
        (ball,) = [line for line in lines if line.startswith("ball       :")]
        ((lo, hi),) = pair.findall(ball)
        assert mpmath.mpf(lo) <= mpmath.sin(mpmath.mpf(0.5)) / 2 <= mpmath.mpf(hi), ball
        certified = [line for line in lines if line.startswith("certified  :")]
        assert len(certified) == 2
        for line in certified:
            ends = pair.findall(line)
            assert len(ends) == 2, line
            for lo, hi in ends:
                root = mpmath.sqrt(2) if float(lo) > 0 else -mpmath.sqrt(2)
                assert mpmath.mpf(lo) <= root <= mpmath.mpf(hi), line
