// The command lines of the commands: their operands and options, and the
// call of their work.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "engine/command_work.h"
#include "platform/terminal.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

// Registers one subcommand per function on the parser it is given and binds the arguments to the
// fields of an options object. Parsing fills those fields; only then does CLI11 call the callback
// of the subcommand that was used, which hands them to the command's work function inside
// run_printed and stores the result in exit_code. The callback's copy of the shared_ptr keeps the
// options alive, while exit_code is held by reference and must outlive the parse. Operands are
// matched in the order they are added, so swapping two of those calls changes the command line.
void add_list_command(CLI::App& app, int& exit_code)
{
    struct Options {
        std::string archive;
        bool json = false;
        bool names = false;
    };
    // CLI11 writes to these fields through references after this function has returned, so plain
    // locals would dangle.
    const auto options = std::make_shared<Options>();
    CLI::App* list =
        app.add_subcommand("list", "One line per entry: index, offset, size and name, tab-separated");
    CLI::Option* json =
        add_json_options(*list, options->json, "One JSON object with every entry and its 16-byte name field");
    // CLI11 applies an exclusion in both directions, so --json with --names is refused in either
    // order and the callback never sees both set.
    list->add_flag("--names", options->names,
                   "Only each entry's name, one a line, as create --from reads them")
        ->excludes(json);
    list->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    list->callback([options, &exit_code] {
        // Built inside the callback, since the flags hold only their defaults until the parse is
        // done. No flag gives lines, --names gives names and --json gives json. The last member is
        // true when standard output goes to a pipe or a file, false on a terminal.
        const ListOptions listing{options->archive,
                                  options->json    ? ListForm::json
                                  : options->names ? ListForm::names
                                                   : ListForm::lines,
                                  !standard_output_is_terminal()};
        // The lambda borrows the local `listing` by reference, so it has to run before this
        // callback returns. The false stands where other commands pass their --quiet flag, which
        // list does not have.
        exit_code = run_printed(options->archive, false,
                                [&](Events& events) { return list_archive(events, listing); });
    });
}

void add_check_command(CLI::App& app, int& exit_code)
{
    struct Options {
        std::string archive;
        bool json = false;
    };
    const auto options = std::make_shared<Options>();
    CLI::App* check = app.add_subcommand("check", "Report whatever would make unpacking fail or lose a file");
    add_json_options(*check, options->json, "One JSON object with each problem found");
    check->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    check->callback([options, &exit_code] {
        exit_code = run_printed(options->archive, false, [&](Events& events) {
            // The braces build the argument in place, so the archive and the JSON flag must stay
            // in the order that its type expects.
            return check_entries(events, {options->archive, options->json});
        });
    });
}

void add_replace_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<ReplaceOptions>();
    CLI::App* replace = app.add_subcommand("replace", "Give the entry NAME the bytes of FILE");
    replace->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    replace->add_option("NAME", options->name, "The entry's name, letters in any case")
        ->type_name("")
        ->required();
    // NAME and FILE are told apart by position alone: replace a.arc x.bmp new.bmp gives name x.bmp
    // and file new.bmp. Adding them the other way round would exchange the two without a parse
    // error.
    replace->add_option("FILE", options->file, "The file whose bytes the entry gets")
        ->type_name("")
        ->required();
    add_write_options(*replace, options->writing);
    replace->callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return replace_entry(events, *options); });
    });
}

void add_remove_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<RemoveOptions>();
    CLI::App* remove = app.add_subcommand("remove", "Remove every entry named NAME, letters in any case");
    add_write_options(*remove, options->writing);
    remove->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    // ARCHIVE takes the first operand and NAME all that follow: remove a.arc x y gives the names x
    // and y. At least one is required, so a lone ARCHIVE fails in the parser and no work starts.
    remove->add_option("NAME", options->names, "The entries' names")->type_name("")->required();
    remove->callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return remove_entries(events, *options); });
    });
}

void add_rename_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<RenameOptions>();
    CLI::App* rename =
        app.add_subcommand("rename", "Give the first entry named OLD the name NEW; no data move");
    add_write_options(*rename, options->writing);
    rename->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    // OLD has to be added before NEW, as rename a.arc old.txt new.txt relies on position to know
    // which is which.
    rename->add_option("OLD", options->old_name, "The entry's name, letters in any case")
        ->type_name("")
        ->required();
    rename->add_option("NEW", options->new_name, "Its new name")->type_name("")->required();
    rename->callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return rename_entry(events, *options); });
    });
}

void add_create_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<CreateOptions>();
    CLI::App* create =
        app.add_subcommand("create", "Make an archive of the FILEs, or of LIST's files, in that order");
    create->add_option("-C", options->folder, "Take the paths relative to DIR")->type_name("DIR");
    CLI::Option* from =
        create
            ->add_option("--from", options->list, "The paths one a line, LF or CR LF; - reads standard input")
            ->type_name("LIST");
    add_write_options(*create, options->writing);
    // The job count lives in the write options here, as in add and update; extract and overlay
    // keep theirs directly in their own options.
    add_jobs_option(*create, options->writing.jobs);
    create->add_option("ARCHIVE", options->archive, "The archive file to make")->type_name("")->required();
    // FILE operands and --from exclude each other, which is why the option was kept in `from`.
    // Neither is required, so ARCHIVE alone parses and create_archive is called with no files and
    // no list.
    create
        ->add_option("FILE", options->files,
                     "The files, in the order of the entries; a folder gives its files as bindle orders them")
        ->type_name("")
        ->excludes(from);
    create->callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return create_archive(events, *options); });
    });
}

void add_add_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<AddOptions>();
    CLI::App* add = app.add_subcommand("add", "Add the FILEs as new entries at the end");
    // The parser does not count the FILEs against --as; both reach add_entries as they were typed.
    add->add_option("--as", options->as_name, "The new entry's name, for one FILE")->type_name("NAME");
    add_write_options(*add, options->writing);
    add_jobs_option(*add, options->writing.jobs);
    add->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    add->add_option("FILE", options->files, "The files, each named by its own name")
        ->type_name("")
        ->required();
    add->callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return add_entries(events, *options); });
    });
}

void add_update_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<UpdateOptions>();
    CLI::App* update =
        app.add_subcommand("update", "Give each entry the bytes of its file in DIR, where they differ");
    // The flag changes nothing in this function: the same callback runs either way, and dry_run
    // reaches update_archive with the other options.
    update->add_flag("--dry-run", options->dry_run, "Tell what would change, and write nothing");
    add_write_options(*update, options->writing);
    add_jobs_option(*update, options->writing.jobs);
    update->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    update->add_option("DIR", options->folder, "The folder of the files, as extract writes them")
        ->type_name("")
        ->required();
    update->callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return update_archive(events, *options); });
    });
}

void add_extract_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<ExtractOptions>();
    CLI::App* extract =
        app.add_subcommand("extract", "Write the entries that match a PATTERN (all without one) into files");
    CLI::Option* folder_option =
        extract
            ->add_option("-C", options->folder,
                         "Write the files into DIR (made when missing), not the current folder")
            ->type_name("DIR");
    // Both option pointers are kept to chain the exclusions: -O refuses -C, and -k below refuses
    // -O. So -C out -k parses, while -O -k and -O -C out are errors.
    CLI::Option* standard_output = extract
                                       ->add_flag("-O", options->to_standard_output,
                                                  "Write the entries' data to standard output instead")
                                       ->excludes(folder_option);
    extract
        ->add_flag("-k,--keep-old-files", options->keep_old,
                   "Leave every file that exists as it is, each told, instead of overwriting it")
        ->excludes(standard_output);
    extract->add_flag("--quiet", options->quiet, "No progress line on a terminal");
    add_jobs_option(*extract, options->jobs);
    extract->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    // Not required, unlike ARCHIVE: extract a.arc leaves the patterns empty, and extract a.arc
    // *.bmp *.wav collects two.
    extract
        ->add_option("PATTERN", options->patterns,
                     "* matches any run of characters, ? one; letters in any case")
        ->type_name("");
    extract->callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->quiet,
                                [&](Events& events) { return extract_archive(events, *options); });
    });
}

void add_diff_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<DiffOptions>();
    CLI::App* diff = app.add_subcommand("diff", "Compare two archives by entry name, order and bytes");
    add_json_options(*diff, options->json, "One JSON object with the same facts");
    // Takes a value but is not required, so a plain comparison leaves changes_to as it was
    // constructed.
    diff->add_option("--changes-to", options->changes_to, "Write what ARCHIVE2 adds or changes as a mod")
        ->type_name("MOD.arc");
    diff->add_flag("--quiet", options->quiet, "No progress line on a terminal");
    diff->add_option("ARCHIVE1", options->first, "The first archive")->type_name("")->required();
    diff->add_option("ARCHIVE2", options->second, "The second archive")->type_name("")->required();
    diff->callback([options, &exit_code] {
        // Two archives are given but run_printed takes one name, and it gets the first.
        exit_code = run_printed(options->first, options->quiet,
                                [&](Events& events) { return diff_archives(events, *options); });
    });
}

void add_overlay_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<OverlayOptions>();
    // Not named after its command as in the other functions: a local called overlay would hide the
    // function overlay that the callback calls, and the call would not compile.
    CLI::App* command =
        app.add_subcommand("overlay", "Write BASE with the MODs laid over it, the later winning, into OUT");
    // Written as an option but required like an operand, so the output can never be mistaken for
    // BASE or a MOD.
    command->add_option("-o", options->out, "The archive to write")->type_name("OUT")->required();
    add_json_options(*command, options->json, "The conflict report as one JSON object");
    command->add_flag("--strict", options->strict, "Any conflict is an error: nothing is written");
    command->add_flag("--quiet", options->quiet, "No progress line on a terminal");
    command->add_flag("--force", options->force, "Write OUT even when velarc mod manages its mods");
    add_jobs_option(*command, options->jobs);
    command->add_option("BASE", options->base, "The archive the mods are laid over")
        ->type_name("")
        ->required();
    // Added after BASE so that BASE takes one operand and MOD the rest, in the order typed:
    // overlay -o out.arc base.arc a b gives the mods a, then b. That order decides which mod wins,
    // so it must be kept.
    command->add_option("MOD", options->mods, "Folders of files or archives, the later winning")
        ->type_name("")
        ->required();
    command->callback([options, &exit_code] {
        // The name passed is that of the archive to be written, not of BASE.
        exit_code = run_printed(options->out, options->quiet,
                                [&](Events& events) { return overlay(events, *options); });
    });
}
