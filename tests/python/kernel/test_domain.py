"""quorvane.Domain and the domain argument of ExprPool.symbol."""
import pytest

import quorvane as qv

D = qv.Domain

DOMAINS = [  # attribute, int, str
    ("Real", 0, "real"), ("Complex", 1, "complex"), ("Integer", 2, "integer"),
    ("Positive", 3, "positive"), ("NonNegative", 4, "nonneg"), ("NonZero", 5, "nonzero"),
]


@pytest.mark.parametrize("name,value,text", DOMAINS)
def test_the_six_instances(name, value, text):
    d = getattr(D, name)
    assert type(d) is D
    assert getattr(D, name) is d, "class attributes are shared singletons"
    assert int(d) == value
    assert str(d) == text
    assert repr(d) == "Domain." + name
    assert d == value and not (d != value)
    assert d == d


def test_equality_rules():
    assert D.Real == 0 and D.Positive == 3
    assert 3 == D.Positive  # reflected
    assert D.Complex == True  # noqa: E712 - bools are ints here
    assert D.Real != 1
    assert D.Real != D.Complex and not (D.Real == D.Complex)
    assert D.NonZero == D.NonZero
    assert (D.Real == "real") is False  # falls back to identity
    assert (D.Real == 0.0) is False  # a float has no __index__

    class Index:
        def __index__(self):
            return 4

    assert D.NonNegative == Index()


def test_ordering_and_hash_are_refused():
    with pytest.raises(TypeError):
        D.Real < D.Complex
    with pytest.raises(TypeError):
        D.Real >= 0
    with pytest.raises(TypeError):
        hash(D.Real)
    with pytest.raises(TypeError):
        {D.Real: 1}
    with pytest.raises(TypeError):
        {D.Real}


def test_no_constructor():
    with pytest.raises(TypeError, match="^No constructor defined$"):
        D()


# Equal symbols are one node; the domain is part of a symbol's identity.
@pytest.mark.parametrize("arg,expected", [
    (None, "Real"), ("real", "Real"), ("complex", "Complex"), ("integer", "Integer"),
    ("positive", "Positive"), ("nonneg", "NonNegative"), ("nonnegative", "NonNegative"),
    ("nonzero", "NonZero"),
] + [(getattr(D, n), n) for n, _, _ in DOMAINS]
  # the member names, which the docstring's default "Real" is one of
  + [(n, n) for n, _, _ in DOMAINS])
def test_domain_argument(pool, arg, expected):
    expected_symbol = pool.symbol("s", getattr(D, expected))
    assert pool.symbol("s", arg) == expected_symbol
    assert pool.symbol("s", domain=arg) == expected_symbol
    others = {n for n, _, _ in DOMAINS} - {expected}
    for other in others:
        assert pool.symbol("s", getattr(D, other)) != expected_symbol


# A misspelt or unknown text is refused, never quietly Real; the message names
# the accepted texts.
@pytest.mark.parametrize("text", ["COMPLEX", "Nonnegative", "nonNegative", "postive", "bogus", " complex", "Real ", ""])
def test_unknown_domain_text_is_refused(pool, text):
    with pytest.raises(ValueError) as info:
        pool.symbol("s", text)
    message = str(info.value)
    assert f"unknown domain '{text}'" in message
    for accepted in ("'real'", "'complex'", "'integer'", "'positive'", "'nonneg'", "'nonnegative'", "'nonzero'"):
        assert accepted in message


def test_domain_argument_str_subclass(pool):
    class S(str):
        pass

    assert pool.symbol("s", S("complex")) == pool.symbol("s", "complex")


@pytest.mark.parametrize("bad", [3, 3.0, True, b"real", ["real"], object()])
def test_domain_argument_of_wrong_type(pool, bad):
    with pytest.raises(TypeError) as info:
        pool.symbol("s", bad)
    assert str(info.value) == "domain must be a str (e.g. 'real') or quorvane.Domain"


def test_commutative_is_checked_before_domain(pool):
    with pytest.raises(TypeError) as info:
        pool.symbol("x", 3, 1)
    assert str(info.value) == "argument 'commutative': 'int' object cannot be converted to 'PyBool'"
