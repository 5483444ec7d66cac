// Whether a stream is a terminal, for output meant only for a person there.
#pragma once

// Whether standard error is a terminal, where a progress line can rewrite itself.
bool standard_error_is_terminal();
bool standard_output_is_terminal();
