/*
 * Keeps one plan per kind of backend call, with separate countdowns for a failure and a stop,
 * which injected_failure advances together.
 */
#include "injected_failure.h"

#include <array>

namespace sys {

namespace {

struct Plan {
    int calls_left = 0; // until the failing one; 0 when none fails
    Status status = Status::ok;
    int stops_left = 0; // until the one that stops first; 0 when none does
    void (*stop)() = nullptr;
};
// One place for each value of Call, which is the index; at() throws beyond them.
std::array<Plan, 7> plans;

Plan& plan_of(Call call)
{
    return plans.at(static_cast<std::size_t>(call));
}

} // namespace

void fail_call(Call call, int nth, Status status)
{
    Plan& plan = plan_of(call);
    plan.calls_left = nth;
    plan.status = status;
}

void stop_before_call(Call call, int nth, void (*stop)())
{
    Plan& plan = plan_of(call);
    plan.stops_left = nth;
    plan.stop = stop;
}

bool failure_planned(Call call)
{
    return plan_of(call).calls_left != 0;
}

std::optional<Status> injected_failure(Call call)
{
    Plan& plan = plan_of(call);
    // The stop runs before the failure is counted, so one call can do both. With nth 2, the first
    // call leaves 1 and the second reaches 0 and acts.
    if (plan.stops_left != 0 && --plan.stops_left == 0)
        plan.stop();
    if (plan.calls_left == 0 || --plan.calls_left != 0)
        return std::nullopt;
    return plan.status;
}

} // namespace sys
