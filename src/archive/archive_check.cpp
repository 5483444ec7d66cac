#include "archive/archive_check.h"

#include "archive/directory_walker.h"

namespace {

bool names_a_file(const Verdict& verdict)
{
    return !verdict.has(Problem::empty_name) && !verdict.has(Problem::names_other_folder) &&
           !verdict.has(Problem::names_folder) && !verdict.has(Problem::windows_device);
}

struct LastWriter {
    std::uint32_t index = 0;
    DirectoryEntry entry;
};

} // namespace

Status check_archive(ByteFile& archive, std::uint64_t length, std::uint32_t count,
                     const std::function<void(const DirectoryEntry&, const Finding&)>& found)
{
    // The last entry that writes each file, so that the second walk knows
    // which entries a later one overwrites.
    std::unordered_map<std::string, LastWriter> last_writer;
    DirectoryWalker first(archive, length, count);
    while (first.advance())
        if (names_a_file(first.verdict()))
            last_writer[file_key(decode_name_field(first.entry().name))] = {first.index(), first.entry()};
    if (first.status() != Status::ok)
        return first.status();

    DirectoryWalker second(archive, length, count);
    while (second.advance()) {
        Finding finding;
        finding.index = second.index();
        finding.verdict = second.verdict();
        if (names_a_file(finding.verdict)) {
            const LastWriter& last = last_writer.at(file_key(decode_name_field(second.entry().name)));
            if (last.index != finding.index) {
                finding.verdict.add(Problem::written_again);
                finding.kept_from = last.index;
                finding.kept_from_entry = last.entry;
            }
        }
        if (!finding.verdict.sound())
            found(second.entry(), finding);
    }
    return second.status();
}
