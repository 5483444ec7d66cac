// The unpack tool's main procedure, callable from a harness as well as from main().
#pragma once

int unbindle_main(int argc, char** argv);
