/*
 * Decides which names check_archive tracks for overwriting; control bytes, windows_character and
 * windows_trailing exclude none.
 */
#include "archive/archive_check.h"

bool names_a_file(const Verdict& verdict)
{
    return !verdict.has(Problem::empty_name) && !verdict.has(Problem::names_other_folder) &&
           !verdict.has(Problem::names_folder) && !verdict.has(Problem::windows_device);
}
