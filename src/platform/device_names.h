// The names that the system gives to devices.
#pragma once

// Whether names such as NUL or com1.txt name devices in every folder, not files.
bool device_names_reserved();
