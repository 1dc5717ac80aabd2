#include "core/integrate/risch/tower_integrate.hpp"

namespace quorvane {

IntegrationAttempt risch_integrate_tower(ExprPool&, ExprId, ExprId, Budget*) { return IntegrationNotApplicable{}; }

}  // namespace quorvane
