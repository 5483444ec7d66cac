#include <gtest/gtest.h>

#include "tool_run.h"
