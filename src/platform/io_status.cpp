#include "platform/io_status.h"

namespace {

Status current_status = Status::ok;

} // namespace

Status io_status()
{
    return current_status;
}

void io_fail(Status status)
{
    if (current_status == Status::ok)
        current_status = status;
}

void io_status_reset()
{
    current_status = Status::ok;
}
