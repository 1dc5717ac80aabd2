// quorvane.series: the truncated expansion of expr in powers of (var − point)
// below the exclusive order, as a Series; the expression's pool serves the
// call, and var and point must belong to it (PoolError otherwise).
#include "core/series/series.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/kernel/objects.hpp"
#include "python/series/registration.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

constexpr Param kSeriesParams[] = {{"expr"}, {"var"}, {"point"}, {"order"}};
constexpr Signature kSeriesSig{
    "series", nullptr, SigKind::Function, kSeriesParams,
    "Truncated series of expr in powers of (var - point) below the exclusive order: the nonzero terms and a "
    "BigO remainder of that order, as a Series. A pole gives negative powers; SeriesError when the point has no "
    "Laurent expansion or order is 0.", CallCost::Long};

PyRef py_series(ModuleState& st, const BoundArgs<4>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId var = expr_arg_in(st, a[1], "var", pool_of(e));
  const ExprId point = expr_arg_in(st, a[2], "point", pool_of(e));
  const uint32_t order = u32_arg(a[3], "order");
  const ExprId s = series_expand(core_pool_of(e), e.value.id, var, point, order, &st.interrupt);
  return make_series(st, pool_of(e), s);
}

}  // namespace

void add_series_function(ModuleBuilder& m) { m.add_function(function<kSeriesSig, py_series>()); }

}  // namespace quorvane::py
