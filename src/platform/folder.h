// Folders and the paths of their files, by the system's own rules, for the
// programs above the platform layer in place of std::filesystem. A path or a
// name is the bytes that the system's calls take and give: on Windows those
// of the ANSI code page, converted as the ANSI functions convert them (as the
// byte files and the directory search name files), so that a name goes in
// and comes out as the same bytes; elsewhere the bytes of the file system.
//
// It offers: joining a folder and a name or a relative path, the last part of
// a path, asking whether a path is a folder or a plain file, making a folder
// with the folders above it, and listing a folder's plain files and
// subfolders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

// `name` in `folder`, with the system's separator between them: "\" on
// Windows, where a path that begins with \\?\ knows no other, "/" elsewhere.
// None is added after a folder that ends with a separator (such as "C:\" or
// "/") or, on Windows, with the colon of a drive ("C:", that drive's current
// folder). The separators within `name`, a relative path, become the
// system's own too ("sub/a.txt" is "sub\a.txt" on Windows). `name` as it
// is when it stands on its own: it begins at a root ("/", on Windows also
// "\") or, on Windows, names a drive ("C:x").
std::string path_in(std::string_view folder, std::string_view name);

// What follows the last separator of `path` (on Windows also "/" and a
// drive's colon): the file's own name, empty when `path` ends with one.
std::string_view path_name(std::string_view path);

// Whether `path` names a folder, or a plain file (not a folder, a device or a
// pipe), reached through symbolic links; false when it names nothing or
// cannot be asked.
bool is_folder(const std::string& path);
bool is_plain_file(const std::string& path);

// Whether anything has the name `path`: a file, a folder, a device, or a
// symbolic link, also one that reaches nothing.
bool path_taken(const std::string& path);
// Whether `path` names a character device (a terminal, /dev/null; on Windows
// also a name that the system gives to one in every folder, such as NUL or
// con.arc), reached through symbolic links.
bool is_device(const std::string& path);

// Whether `path` is a symbolic link itself (on Windows a reparse point),
// whatever it points to.
bool is_link(const std::string& path);
// Whether `a` and `b` reach one existing file, under two names or through
// symbolic links.
bool same_file(const std::string& a, const std::string& b);
// The file that `path` reaches through symbolic links; `path` itself when it
// is no link, names nothing or cannot be followed.
std::string resolved_path(const std::string& path);
// Whether `path`, not followed, belongs to this user or to the owner of
// `file`: a folder that another user made is not this program's to write in.
// Always on Windows.
bool owned_here(const std::string& path, const std::string& file);
// The absolute path of the existing `path`, without its "." and ".." parts
// (on POSIX its links followed too), so that a folder given as "." has a name
// of its own; empty when the system cannot tell it.
std::string full_path(const std::string& path);

// Makes the folder `path`, and the folders above it that do not exist; ok
// when it is a folder already, not_a_folder when it or one above it is
// something else.
Status make_folder(const std::string& path);

struct FolderListing {
    std::vector<std::string> files;   // the plain files' names
    std::vector<std::string> folders; // the subfolders' names, without "." and ".."
    // The symbolic links' names (on Windows, those of reparse points), each
    // also in `files` or `folders` by what it reaches, if anything.
    std::vector<std::string> links;
};
// The plain files and the subfolders of `folder` (the current folder when it
// is empty), hidden ones too, each by its
// own name, sorted by their bytes. Through a symbolic link, what it reaches
// counts; anything else (a device, a pipe, a link to nothing) is left out. On
// Windows a name that the code page cannot hold comes with a look-alike of
// the code page's (Greek beta as sharp s) or a "?" for each character that it
// lacks, so that opening it fails or finds another file. An empty listing
// when the status is not ok.
Status list_folder(const std::string& folder, FolderListing& listing);
