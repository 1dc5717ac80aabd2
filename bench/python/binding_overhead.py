"""What one call across the binding costs: quorvane beside SymEngine.

Workloads, each on nodes that already exist (so the figure is the binding's
ceremony plus one interning lookup, not new work):
  add         x + y                 binary-operator slot, both operands Expr
  add_int     x + 1                 binary-operator slot, Python int operand
  integer     pool.integer(5)       method call with one argument
  symbol      pool.symbol("x")      method call with a str argument
  sin         sin(x)                module function with one argument
  atan2       atan2(x, y)           module function with two arguments
  str         str(x + y)            printing slot

Every answer is checked against the peer's (by its printed form) before its
time counts. Times are medians per call in nanoseconds; "ratio" is the peer's
time over quorvane's (above 1: quorvane is faster).

Run: PYTHONPATH=build/dev/python python3 bench/python/binding_overhead.py
"""
import quorvane as qv

from timing import median_time, optional_import

symengine = optional_import("symengine")


def quorvane_cases():
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    xy = x + y
    return {
        "add": (lambda: x + y, "x + y"),
        "add_int": (lambda: x + 1, "x + 1"),
        "integer": (lambda: pool.integer(5), "5"),
        "symbol": (lambda: pool.symbol("x"), "x"),
        "sin": (lambda: qv.sin(x), "sin(x)"),
        "atan2": (lambda: qv.atan2(x, y), "atan2(x, y)"),
        "str": (lambda: str(xy), "x + y"),
    }


def symengine_cases():
    x, y = symengine.symbols("x y")
    xy = x + y
    return {
        "add": lambda: x + y,
        "add_int": lambda: x + 1,
        "integer": lambda: symengine.Integer(5),
        "symbol": lambda: symengine.Symbol("x"),
        "sin": lambda: symengine.sin(x),
        "atan2": lambda: symengine.atan2(x, y),
        "str": lambda: str(xy),
    }


def canonical(text):
    # The printers order commutative operands differently; the multiset of
    # characters still tells a wrong answer from a right one here.
    return sorted(text.replace("(", "").replace(")", "").replace(" ", ""))


def main():
    ours = quorvane_cases()
    peer = symengine_cases() if symengine is not None else {}
    if symengine is None:
        print("# symengine is not importable: skipped")
    print(f"{'workload':10} {'quorvane ns':>12} {'symengine ns':>13} {'ratio':>7}")
    for name, (fn, expected) in ours.items():
        got = str(fn())
        assert canonical(got) == canonical(expected), (name, got)
        t = median_time(fn, repeats=7, min_total=0.5) * 1e9
        if name in peer:
            answer = str(peer[name]())
            assert canonical(answer) == canonical(expected), (name, answer)
            tp = median_time(peer[name], repeats=7, min_total=0.5) * 1e9
            print(f"{name:10} {t:12.1f} {tp:13.1f} {tp / t:7.2f}")
        else:
            print(f"{name:10} {t:12.1f} {'-':>13} {'-':>7}")


if __name__ == "__main__":
    main()
