#include "core/integrate/algebraic/integrate_algebraic.hpp"

namespace quorvane {

IntegrationAttempt integrate_algebraic(ExprPool&, ExprId, ExprId, Budget*) { return IntegrationNotApplicable{}; }

}  // namespace quorvane
