/*
 * Keeps one countdown for each kind of call, which fail_call sets and injected_failure runs down.
 */
#include "injected_failure.h"

#include <array>

namespace sys {

namespace {

struct Plan {
    int calls_left = 0; // until the failing one; 0 when none fails
    Status status = Status::ok;
};
std::array<Plan, 6> plans;

Plan& plan_of(Call call)
{
    return plans.at(static_cast<std::size_t>(call));
}

} // namespace

void fail_call(Call call, int nth, Status status)
{
    plan_of(call) = {nth, status};
}

bool failure_planned(Call call)
{
    return plan_of(call).calls_left != 0;
}

std::optional<Status> injected_failure(Call call)
{
    Plan& plan = plan_of(call);
    // With nth 3, two calls pass and the third fails; the count then rests at 0, so later ones
    // pass.
    if (plan.calls_left == 0 || --plan.calls_left != 0)
        return std::nullopt;
    return plan.status;
}

} // namespace sys
