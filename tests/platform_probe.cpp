// Asks the platform layer the question on its command line and prints the
// answer, so that the end-to-end tests ask the same of each system's backend,
// under Wine too. A byte outside 0x20-0x7E goes in and comes out as "\xhh",
// whatever the code page of the launcher's command line.
//
//   platform_probe reason CODE...    status_reason of each status, a line each
//   platform_probe join FOLDER NAME  path_in
//   platform_probe name PATH         path_name
//   platform_probe kind PATH...      "folder", "file" or "none" for each
//   platform_probe make PATH         make_folder: "ok" or the reason
//   platform_probe list FOLDER       list_folder: "file NAME" and "folder NAME"
//                                    lines, or the reason
//   platform_probe utf8 NAME         name_in_utf8
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder.h"
#include "platform/name_text.h"
#include "platform/status.h"

namespace {

std::string unescaped(std::string_view text)
{
    std::string bytes;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text.substr(k, 2) == "\\x" && k + 4 <= text.size()) {
            bytes += static_cast<char>(std::stoi(std::string(text.substr(k + 2, 2)), nullptr, 16));
            k += 3;
        } else {
            bytes += text[k];
        }
    }
    return bytes;
}

std::string shown(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            text += c;
        } else {
            text += "\\x";
            text += "0123456789abcdef"[byte >> 4U];
            text += "0123456789abcdef"[byte & 0xFU];
        }
    }
    return text;
}

int answer(const std::string& question, const std::vector<std::string>& operands)
{
    if (question == "reason") {
        for (const std::string& code : operands)
            std::cout << status_reason(static_cast<Status>(std::stol(code, nullptr, 0))) << '\n';
    } else if (question == "join" && operands.size() == 2) {
        std::cout << shown(path_in(operands[0], operands[1])) << '\n';
    } else if (question == "name" && operands.size() == 1) {
        std::cout << shown(path_name(operands[0])) << '\n';
    } else if (question == "kind") {
        for (const std::string& path : operands)
            std::cout << (is_folder(path) ? "folder" : is_plain_file(path) ? "file" : "none") << '\n';
    } else if (question == "make" && operands.size() == 1) {
        const Status status = make_folder(operands[0]);
        std::cout << (status == Status::ok ? "ok" : status_reason(status)) << '\n';
    } else if (question == "list" && operands.size() == 1) {
        FolderListing listing;
        if (const Status status = list_folder(operands[0], listing); status != Status::ok)
            std::cout << status_reason(status) << '\n';
        for (const std::string& name : listing.files)
            std::cout << "file " << shown(name) << '\n';
        for (const std::string& name : listing.folders)
            std::cout << "folder " << shown(name) << '\n';
    } else if (question == "utf8" && operands.size() == 1) {
        std::cout << shown(name_in_utf8(operands[0])) << '\n';
    } else {
        std::cerr << "platform_probe: no such question\n";
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return answer("", {});
    std::vector<std::string> operands;
    for (int k = 2; k < argc; ++k)
        operands.push_back(unescaped(argv[k]));
    return answer(argv[1], operands);
}
