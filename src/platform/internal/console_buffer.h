// The run's hold on the console's buffers. Private to the layer.
#pragma once

// Forgets pending output and input, and asks again whether standard output
// is a terminal.
void console_reset();

// Writes out pending output; a failure sets the I/O status.
void console_flush();
