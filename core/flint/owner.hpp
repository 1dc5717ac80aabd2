// The one owner template of FLINT objects.
//
// Contract: a FlintOwner<Derived, Ops> holds exactly one initialised FLINT
// value (Ops::Raw: fmpz, fmpz_poly_struct, ...) from construction to
// destruction, which clears it. What an owner can do follows from the
// functions its Ops offers, so each FLINT type states its primitives once and
// the rule of five and the operator families are written here only:
//
//   using Raw;                                  the FLINT struct
//   static void init(Raw*, A...);               the constructors (A: a shape, a modulus, nothing)
//   static void clear(Raw*);                    the destructor
//   static void set(Raw*, const Raw*);          copy assignment, and with init() the copy constructor
//   static void swap(Raw*, Raw*);               move assignment, and with init() the move constructor
//   static void init_copy(Raw*, const Raw*);    the copy constructor where init needs the source's
//                                               shape or modulus
//   static void init_moved(Raw*, Raw*);         the same for the move constructor; the source keeps
//                                               a valid value
//
// A move is init plus swap and noexcept; a copy is deep; an Ops without the
// copy or move primitives makes an owner that cannot be copied or moved. The
// operator families come from the arithmetic an Ops offers: add, sub, mul
// (Raw*, const Raw*, const Raw*) give + - * on two owners and, reusing the left
// operand's storage, on an rvalue and an owner; neg (Raw*, const Raw*) gives
// unary -; equal (const Raw*, const Raw*) gives ==.
//
// An Ops that declares `using Context = C;` owns a context besides (the
// multivariate polynomials' FLINT context): it is the first constructor
// argument, kept beside the value, and every primitive takes it last. A move
// copies the context, so the source keeps a valid value on its context; copy
// assignment is copy and swap, and move assignment swaps value and context
// together, so each value stays with the context its layout was made for.
//
// Preconditions FLINT would abort on (a zero shape, a zero modulus) are
// checked by the Ops's init before FLINT is called. The raw value is
// protected: an owner that hands it out for an immediate FLINT call says so
// with `using FlintOwner::get;`.
#pragma once

#include <type_traits>
#include <utility>

namespace quorvane {

namespace flint_owner_detail {

template <class Ops>
concept HasContext = requires { typename Ops::Context; };

struct NoContext {};
template <class Ops>
struct ContextOf {
  using type = NoContext;
};
template <HasContext Ops>
struct ContextOf<Ops> {
  using type = typename Ops::Context;
};
template <class Ops>
using Context = typename ContextOf<Ops>::type;
template <class Ops>
using Raw = typename Ops::Raw;

// The primitives an Ops offers, with its context last where it has one.
template <class Ops, class... A>
concept InitFrom =
    (HasContext<Ops> && requires(Raw<Ops>* v, A&&... a, const Context<Ops>& c) {
      Ops::init(v, std::forward<A>(a)..., c);
    }) || (!HasContext<Ops> && requires(Raw<Ops>* v, A&&... a) { Ops::init(v, std::forward<A>(a)...); });
template <class Ops>
concept Sets = (HasContext<Ops> && requires(Raw<Ops>* v, const Raw<Ops>* o, const Context<Ops>& c) {
                 Ops::set(v, o, c);
               }) || (!HasContext<Ops> && requires(Raw<Ops>* v, const Raw<Ops>* o) { Ops::set(v, o); });
template <class Ops>
concept Swaps = (HasContext<Ops> && requires(Raw<Ops>* v, Raw<Ops>* o, const Context<Ops>& c) {
                  Ops::swap(v, o, c);
                }) || (!HasContext<Ops> && requires(Raw<Ops>* v, Raw<Ops>* o) { Ops::swap(v, o); });
template <class Ops>
concept CopyInits = requires(Raw<Ops>* v, const Raw<Ops>* o) { Ops::init_copy(v, o); };
template <class Ops>
concept MoveInits = requires(Raw<Ops>* v, Raw<Ops>* o) { Ops::init_moved(v, o); };
template <class Ops>
concept CopyConstructs = CopyInits<Ops> || (InitFrom<Ops> && Sets<Ops>);
template <class Ops>
concept MoveConstructs = MoveInits<Ops> || (InitFrom<Ops> && Swaps<Ops>);

template <class Ops>
concept Adds = requires(Raw<Ops>* r, const Raw<Ops>* x) { Ops::add(r, x, x); };
template <class Ops>
concept Subtracts = requires(Raw<Ops>* r, const Raw<Ops>* x) { Ops::sub(r, x, x); };
template <class Ops>
concept Multiplies = requires(Raw<Ops>* r, const Raw<Ops>* x) { Ops::mul(r, x, x); };
template <class Ops>
concept Negates = requires(Raw<Ops>* r, const Raw<Ops>* x) { Ops::neg(r, x); };
template <class Ops>
concept Compares = requires(const Raw<Ops>* x) { Ops::equal(x, x); };

}  // namespace flint_owner_detail

template <class Derived, class Ops>
class FlintOwner {
 public:
  using Raw = typename Ops::Raw;

 private:
  static constexpr bool kContext = flint_owner_detail::HasContext<Ops>;
  using Context = flint_owner_detail::Context<Ops>;

  template <class... A>
  void init(A&&... a) {
    if constexpr (kContext) {
      Ops::init(v_, std::forward<A>(a)..., ctx_);
    } else {
      Ops::init(v_, std::forward<A>(a)...);
    }
  }
  void set_from(const Raw* o) {
    if constexpr (kContext) {
      Ops::set(v_, o, ctx_);
    } else {
      Ops::set(v_, o);
    }
  }
  void swap_with(Raw* o) noexcept {
    if constexpr (kContext) {
      Ops::swap(v_, o, ctx_);
    } else {
      Ops::swap(v_, o);
    }
  }

 public:
  // A new value from the arguments of Ops::init (after the context, where
  // there is one).
  template <class... A>
    requires(!kContext && flint_owner_detail::InitFrom<Ops, A...>)
  explicit(sizeof...(A) == 1) FlintOwner(A&&... a) noexcept(noexcept(Ops::init(std::declval<Raw*>(),
                                                                              std::declval<A>()...))) {
    init(std::forward<A>(a)...);
  }
  template <class... A>
    requires(kContext && flint_owner_detail::InitFrom<Ops, A...>)
  explicit FlintOwner(Context ctx, A&&... a) : ctx_(std::move(ctx)) {
    init(std::forward<A>(a)...);
  }

  FlintOwner(const FlintOwner& o)
    requires flint_owner_detail::CopyConstructs<Ops>
      : ctx_(o.ctx_) {
    if constexpr (flint_owner_detail::CopyInits<Ops>) {
      Ops::init_copy(v_, o.v_);
    } else {
      init();
      set_from(o.v_);
    }
  }
  FlintOwner(FlintOwner&& o) noexcept
    requires flint_owner_detail::MoveConstructs<Ops>
      : ctx_(o.ctx_) {
    if constexpr (flint_owner_detail::MoveInits<Ops>) {
      Ops::init_moved(v_, o.v_);
    } else {
      init();
      swap_with(o.v_);
    }
  }
  FlintOwner& operator=(const FlintOwner& o)
    requires flint_owner_detail::Sets<Ops>
  {
    if (this == &o) return *this;
    if constexpr (kContext) {
      FlintOwner copy(o);
      return *this = std::move(copy);
    } else {
      set_from(o.v_);
      return *this;
    }
  }
  FlintOwner& operator=(FlintOwner&& o) noexcept
    requires flint_owner_detail::Swaps<Ops>
  {
    swap_with(o.v_);
    if constexpr (kContext) std::swap(ctx_, o.ctx_);
    return *this;
  }
  ~FlintOwner() {
    if constexpr (kContext) {
      Ops::clear(v_, ctx_);
    } else {
      Ops::clear(v_);
    }
  }

  // --- the operator families ------------------------------------------------------
  friend Derived operator+(const Derived& a, const Derived& b)
    requires flint_owner_detail::Adds<Ops>
  {
    Derived r;
    Ops::add(r.v_, a.v_, b.v_);
    return r;
  }
  friend Derived operator+(Derived&& a, const Derived& b)
    requires flint_owner_detail::Adds<Ops>
  {
    Ops::add(a.v_, a.v_, b.v_);
    return std::move(a);
  }
  friend Derived operator-(const Derived& a, const Derived& b)
    requires flint_owner_detail::Subtracts<Ops>
  {
    Derived r;
    Ops::sub(r.v_, a.v_, b.v_);
    return r;
  }
  friend Derived operator-(Derived&& a, const Derived& b)
    requires flint_owner_detail::Subtracts<Ops>
  {
    Ops::sub(a.v_, a.v_, b.v_);
    return std::move(a);
  }
  friend Derived operator*(const Derived& a, const Derived& b)
    requires flint_owner_detail::Multiplies<Ops>
  {
    Derived r;
    Ops::mul(r.v_, a.v_, b.v_);
    return r;
  }
  friend Derived operator*(Derived&& a, const Derived& b)
    requires flint_owner_detail::Multiplies<Ops>
  {
    Ops::mul(a.v_, a.v_, b.v_);
    return std::move(a);
  }
  friend Derived operator-(const Derived& a)
    requires flint_owner_detail::Negates<Ops>
  {
    Derived r;
    Ops::neg(r.v_, a.v_);
    return r;
  }
  friend Derived operator-(Derived&& a)
    requires flint_owner_detail::Negates<Ops>
  {
    Ops::neg(a.v_, a.v_);
    return std::move(a);
  }
  friend bool operator==(const Derived& a, const Derived& b) noexcept
    requires flint_owner_detail::Compares<Ops>
  {
    return Ops::equal(a.v_, b.v_);
  }

 protected:
  // For an immediate FLINT call; owners that hand the value out re-export these.
  const Raw* get() const noexcept { return v_; }
  Raw* get_mutable() noexcept { return v_; }

  [[no_unique_address]] Context ctx_;
  Raw v_[1];
};

// The primitives of an Ops whose FLINT type follows FLINT's naming
// (prefix_init, prefix_clear, ...), inside the Ops after `using Raw = ...;`.
// Lifetime: init and clear, for scratch structures that are neither copied nor
// moved; value: also set, swap and equal; arithmetic: one of add, sub, mul.
#define QUORVANE_FLINT_LIFETIME(prefix)                       \
  static void init(Raw* v) noexcept { prefix##_init(v); } \
  static void clear(Raw* v) noexcept { prefix##_clear(v); }
#define QUORVANE_FLINT_VALUE(prefix)                                       \
  QUORVANE_FLINT_LIFETIME(prefix)                                          \
  static void set(Raw* v, const Raw* o) noexcept { prefix##_set(v, o); } \
  static void swap(Raw* v, Raw* o) noexcept { prefix##_swap(v, o); }     \
  static bool equal(const Raw* a, const Raw* b) noexcept { return prefix##_equal(a, b) != 0; }
#define QUORVANE_FLINT_ARITHMETIC(prefix, op) \
  static void op(Raw* r, const Raw* a, const Raw* b) noexcept { prefix##_##op(r, a, b); }

}  // namespace quorvane
