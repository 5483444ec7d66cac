// The velarc commands. Each returns the process's exit code.
#pragma once

#include <string>
#include <vector>

int list_command(const std::string& archive, bool json);
int check_command(const std::string& archive);
int extract_command(const std::string& archive, const std::string& folder, bool to_standard_output,
                    const std::vector<std::string>& patterns);
int replace_command(const std::string& archive, const std::string& name, const std::string& file);
