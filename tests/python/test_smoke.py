import quorvane as qv


def test_import_and_build():
    p = qv.ExprPool()
    x = p.symbol("x")
    assert str((x + 1) ** 2) == "(x + 1)^2"
