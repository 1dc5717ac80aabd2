#!/usr/bin/env python3
"""Checks that the map (docs/architecture.md), the module pages beside it
(docs/modules/*.md) and docs/development.md name only files and code that
exist.

Every name in backticks is checked: one that looks like a path (it holds a
"/" or ends in a source or script suffix) must be a file or folder of the
repository, taken from the root or from core/ or python/ (the map writes
`algebra/poly_walk.hpp` for core/algebra/poly_walk.hpp), and a bare file name
(`ring.hpp` in the paragraph of its folder) must be the name of some file of
the repository; what the build makes or the system provides is listed in
OUTSIDE. One that looks like
an identifier (a C++ or Python name, possibly qualified with "::" or with
template arguments) must occur as a word in a source file of core/, python/,
tests/, scripts/, bench/ or cmake/. Anything else in backticks (commands,
texts, expressions) is passed over. The table of the layer order must list
the modules of scripts/check_layers.py, in its order.

Usage: check_doc_names.py [repository root]; exits 1 and lists each name
that does not exist.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_layers import CORE_LAYERS, report, repository_root  # noqa: E402

DOC = "docs/architecture.md"
# The pages the map sends its readers to for how a module works and how to
# add to the system; checked as the map is.
PAGES = ("docs/modules/*.md", "docs/development.md")
SOURCE_TREES = ("core", "python", "tests", "scripts", "bench", "cmake")
SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".py", ".pyi", ".sh", ".cmake", ".txt"}
# Named by the map but not files of the repository: build outputs and
# library headers.
OUTSIDE = {"build/test", "build/pip-install.log", "build/pip-test.log", "flint/flint.h", "quorvane.pyi"}
PATH_LIKE = re.compile(r"^[\w.\-]+(/[\w.\-<>]*)*/?$")
IDENTIFIER = re.compile(r"^[A-Za-z_]\w*(::[A-Za-z_~]\w*)*(<[\w, ]*>)?(\(\w*(, \w+)*\))?$")


def backticked(text: str) -> list:
    # Code blocks are examples checked by reading; only inline names count.
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    return re.findall(r"`([^`\n]+)`", text)


def is_path(name: str) -> bool:
    return "/" in name or pathlib.PurePosixPath(name).suffix in SOURCE_SUFFIXES


def path_exists(root: pathlib.Path, name: str) -> bool:
    if name in OUTSIDE:
        return True
    if "/" not in name:
        return any(f.name == name for tree in SOURCE_TREES + ("docs", ".ci") for f in (root / tree).rglob(name))
    name = re.sub(r"<[^/]*>", "*", name)  # tests/cpp/<module>/: a pattern
    for base in ("", "core/", "python/"):
        if "*" in name:
            if list(root.glob(base + name.rstrip("/"))):
                return True
        elif (root / (base + name)).exists():
            return True
    return False


def words_of_sources(root: pathlib.Path) -> set:
    words = set()
    for tree in SOURCE_TREES:
        for f in (root / tree).rglob("*"):
            if f.is_file() and (f.suffix in SOURCE_SUFFIXES or f.name == "CMakeLists.txt"):
                words.update(re.findall(r"[A-Za-z_]\w*", f.read_text(encoding="utf-8", errors="replace")))
    for f in ("Makefile", "CMakeLists.txt"):
        if (root / f).exists():
            words.update(re.findall(r"[A-Za-z_]\w*", (root / f).read_text(encoding="utf-8")))
    return words


def layer_table(text: str) -> list:
    section = text.split("## Layer order", 1)[-1].split("\n## ", 1)[0]
    return re.findall(r"^\| `(\w+)` \|", section, flags=re.M)


def documents(root: pathlib.Path) -> list:
    """The map and its pages, as paths relative to the root."""
    pages = sorted({p for pattern in PAGES for p in root.glob(pattern)})
    return [DOC] + [p.relative_to(root).as_posix() for p in pages]


def check(root: pathlib.Path) -> list:
    words = words_of_sources(root)
    problems = []
    if layer_table((root / DOC).read_text(encoding="utf-8")) != CORE_LAYERS:
        problems.append(f"{DOC}: the layer table differs from CORE_LAYERS in scripts/check_layers.py")
    for doc in documents(root):
        for name in sorted(set(backticked((root / doc).read_text(encoding="utf-8")))):
            if " " in name.strip() and not IDENTIFIER.match(name):
                continue
            if is_path(name):
                if PATH_LIKE.match(re.sub(r"<\w+>", "x", name)) and not path_exists(root, name):
                    problems.append(f"{doc}: `{name}` is no file or folder of the repository")
            elif IDENTIFIER.match(name):
                base = re.sub(r"<.*?>|\(.*?\)", "", name)
                missing = [part for part in base.split("::") if part and part not in words]
                if missing:
                    problems.append(f"{doc}: `{name}` names nothing in the sources")
    return problems


def main() -> int:
    return report(check(repository_root()))


if __name__ == "__main__":
    sys.exit(main())
