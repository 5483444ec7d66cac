// A byte file for a handle that the layer opened itself, such as a file
// created exclusively. Private to the layer.
#pragma once

#include <string>

#include "platform/byte_file.h"
#include "system.h"

// `file` takes `handle`, a plain file just created, open at position 0.
void file_adopt(ByteFile& file, const std::string& name, sys::Handle handle);

// The handle of an open file.
sys::Handle file_handle(ByteFile& file);
