// Whether file_copy offers its pieces to the kernel first: on until the
// system refuses. The unit tests turn it off to send the same faults through
// the copy buffer. Private to the layer.
#pragma once

void set_kernel_copy(bool on);
