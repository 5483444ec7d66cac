/*
 * Hands the command line to unbindle_main and returns its result.
 */
#include "unpack/unbindle.h"

int main(int argc, char** argv)
{
    return unbindle_main(argc, argv);
}
