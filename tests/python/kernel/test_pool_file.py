import os
import struct
import sys

import pytest

import quorvane as qv


def build_pool():
    p = qv.ExprPool()
    x = p.symbol("x")
    y = p.symbol("y", "complex", commutative=False)
    exprs = [
        (x + 1) ** 2 * y,
        p.integer(2**200 + 1),
        p.rational(-6, 4),
        p.float(0.1),
        p.float(1.0, 200),
        p.forall(x, p.lt(x, p.integer(3))),
        p.exists(x, p.pred_and([p.pred_true(), p.pred_not(p.ge(x, y))])),
        p.big_o(x**3),
        p.func("f", [x, y]),
    ]
    return p, exprs


def test_save_load_save_gives_identical_bytes(tmp_path):
    p, exprs = build_pool()
    first = tmp_path / "a.pool"
    second = tmp_path / "b.pool"
    p.save_to(str(first))
    q = qv.ExprPool.load_from(str(first))
    q.save_to(str(second))
    assert first.read_bytes() == second.read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["a.pool", "b.pool"]
    # The loaded pool gives every id the same node: rebuilding an expression
    # there returns the same id, so its text is the same.
    x = q.symbol("x")
    assert str((x + 1) ** 2) == str((p.symbol("x") + 1) ** 2)


def test_methods_and_docstrings():
    names = [n for n in vars(qv.ExprPool) if not n.startswith("__") or n in ("__enter__", "__exit__")]
    assert names[-2:] == ["save_to", "load_from"]
    assert qv.ExprPool.save_to.__doc__ == (
        "Write the pool to `path` atomically (temp + rename).  Raises `IoError`\non any filesystem failure."
    )
    assert qv.ExprPool.load_from.__text_signature__ == "(path)"


def test_missing_file_and_argument_errors(tmp_path):
    with pytest.raises(FileNotFoundError, match="^pool file not found: missing.bin$"):
        qv.ExprPool.load_from("missing.bin")
    p = qv.ExprPool()
    with pytest.raises(TypeError, match="argument 'path'"):
        p.save_to(tmp_path / "f")  # a Path object is not a str
    with pytest.raises(qv.IoError) as info:
        p.save_to(str(tmp_path / "no" / "such" / "f.pool"))
    assert info.value.code == "E-IO-001"
    assert os.listdir(tmp_path) == []


def test_unreadable_path_is_an_io_error_not_missing(tmp_path):
    os.symlink("loop_b", tmp_path / "loop_a")
    os.symlink("loop_a", tmp_path / "loop_b")
    with pytest.raises(qv.IoError) as info:
        qv.ExprPool.load_from(str(tmp_path / "loop_a"))
    assert not isinstance(info.value, FileNotFoundError)
    with pytest.raises(qv.IoError):
        qv.ExprPool.load_from(str(tmp_path))  # a folder


@pytest.mark.skipif(hasattr(os, "geteuid") and os.geteuid() == 0, reason="permissions do not bind root")
def test_permission_denied_is_an_io_error(tmp_path):
    p, _ = build_pool()
    f = tmp_path / "locked.pool"
    p.save_to(str(f))
    f.chmod(0)
    with pytest.raises(qv.IoError) as info:
        qv.ExprPool.load_from(str(f))
    assert "Permission denied" in str(info.value)


def header(version=5, count=0):
    return b"QRVP" + struct.pack("<IIQ", version, 0, count)


@pytest.mark.parametrize(
    "data, code, remediation",
    [
        (b"NOPE" + bytes(16), "E-IO-002", True),
        (header(7), "E-IO-003", True),
        (header(5, 1), "E-IO-004", True),
        (header(5, 1) + b"\x00\x00\x01" + struct.pack("<I", 2) + b"\xff\xfe", "E-IO-005", False),
        (header(5, 1) + b"\x00\x09", "E-IO-006", False),
        (header(5, 1) + b"\x0e", "E-IO-007", False),
        (header(5, 1) + b"\x09\x0b" + struct.pack("<I", 0), "E-IO-008", False),
        (header(5, 1) + b"\x01" + struct.pack("<I", 3) + b"12a", "E-IO-009", False),
        (header(5, 1) + b"\x0c" + struct.pack("<I", 0), "E-IO-010", False),
    ],
)
def test_malformed_files_raise_io_error(tmp_path, data, code, remediation):
    f = tmp_path / "bad.pool"
    f.write_bytes(data)
    with pytest.raises(qv.IoError) as info:
        qv.ExprPool.load_from(str(f))
    assert info.value.code == code
    assert (info.value.remediation is not None) == remediation
    assert info.value.span is None


@pytest.mark.parametrize("name, args, message", [
    (b"sin", 0, "sin takes 1 argument (0 given)"),
    (b"exp", 2, "exp takes 1 argument (2 given)"),
    (b"max", 1, "max takes 2 arguments (1 given)"),
])
def test_a_builtin_with_an_argument_count_it_does_not_take_is_a_malformed_record(tmp_path, name, args, message):
    # ExprPool.func refuses such a call; a file must not bring one in, since
    # every consumer of the node reads the arguments its function takes.
    p = qv.ExprPool()
    x = p.symbol("x")
    p.func("q" * len(name), [x] * args)
    f = tmp_path / "call.qrvp"
    p.save_to(str(f))
    data = f.read_bytes()
    assert data.count(b"q" * len(name)) == 1
    f.write_bytes(data.replace(b"q" * len(name), name))
    with pytest.raises(qv.IoError) as info:
        qv.ExprPool.load_from(str(f))
    assert info.value.code == "E-IO-010"
    assert str(info.value).startswith("pool file has a malformed record: " + message)
    # The count the function takes loads.
    q = qv.ExprPool()
    q.func("q" * len(name), [q.symbol("x")] * (2 if name == b"max" else 1))
    q.save_to(str(f))
    f.write_bytes(f.read_bytes().replace(b"q" * len(name), name))
    assert qv.ExprPool.load_from(str(f))
