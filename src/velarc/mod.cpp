// velarc mod: installs mods into a game's archive in a load order, and
// uninstalls, reorders, lists and restores them; the work is in mod_work.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "engine/mods/work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

namespace {

using Action = ModRequest::Action;

// One row for each command that changes the mods. The three booleans and the two pointers tell
// add_mod_command which options and operands to register, so a new command of the same shape needs
// a row here and an Action that change_mods knows.
struct ModCommand {
    const char* name;
    const char* summary;
    Action action;
    const char* mods_help; // null: no MOD operands
    bool dry_run;
    bool json;
    bool strict;
    const char* force_help; // null: no --force
};

// The restore row, for example, gives a command with --force but without MOD operands, --dry-run,
// --json or --strict. Options that a single command has, such as --undo of rebase, are not in the
// table but added by hand in the loop.
constexpr ModCommand mod_commands[] = {
    {"install", "Install the MODs, folders or archives, the later winning", Action::install,
     "Folders of files or archives, installed last in this order", true, true, true, nullptr},
    {"uninstall", "Uninstall the MODs and rebuild the game from the rest", Action::uninstall,
     "The installed mods' names (a path stands for its name)", true, true, false, nullptr},
    {"order", "Set the load order of every installed mod", Action::order,
     "Every installed mod's name once, the later winning", true, true, false, nullptr},
    {"restore", "Write the original back and forget the mods", Action::restore, nullptr, false, false, false,
     "Also over a GAME that holds the mods' entries only in part"},
    {"rebase", "Take a changed GAME as the new original and install the mods again", Action::rebase, nullptr,
     false, true, false, "Also a GAME that still holds the mods' entries, as an edit does"},
    {"repair", "Check the state, or rebuild a lost or damaged one from the kept files", Action::repair,
     nullptr, false, false, false, nullptr},
};

} // namespace

// Registers the table's commands in one loop, all ending in change_mods, then list and verify,
// which have option structs and functions of their own. Nothing runs here: the callbacks run while
// the command line is parsed and store their result through exit_code, so the caller's variable
// must live until parsing ends.
void add_mod_command(CLI::App& app, int& exit_code)
{
    CLI::App* mod =
        app.add_subcommand("mod", "Install mods into a game's archive in a load order, and undo them");
    // Without this, "velarc mod" alone would parse and do nothing; now it is a usage error.
    mod->require_subcommand(1);
    for (const ModCommand& command : mod_commands) {
        // A new request for each row. With one shared by all, the action of the last row would
        // overwrite those of the others, and every command would do the same.
        const auto request = std::make_shared<ModRequest>();
        request->action = command.action;
        CLI::App* sub = mod->add_subcommand(command.name, command.summary);
        if (command.dry_run)
            sub->add_flag("--dry-run", request->dry_run,
                          "Print what it would do and the conflicts; write nothing");
        if (command.json)
            add_json_options(*sub, request->json, "The report as one JSON object");
        if (command.strict)
            sub->add_flag("--strict", request->strict, "Any conflict is an error: nothing is written");
        if (command.force_help != nullptr)
            sub->add_flag("--force", request->force, command.force_help);
        if (command.action == Action::rebase)
            sub->add_flag("--undo", request->undo, "Put back the original before the last rebase");
        // Stays null for every command but install, and the callback skips its check of --name by
        // that.
        CLI::Option* name = nullptr;
        // The table's row for install leaves force_help null because --force is added here.
        // Filling in both would register the option twice, which CLI11 refuses with an exception
        // at start.
        if (command.action == Action::install) {
            name = sub->add_option("--name", request->name, "The name of the one MOD, in place of its own")
                       ->type_name("NAME");
            sub->add_flag("--replace", request->replace,
                          "A MOD of an installed mod's name from elsewhere takes that one's place");
            sub->add_flag("--force", request->force, "Install a MOD that looks like a game all the same");
        }
        sub->add_flag("--quiet", request->quiet, "No progress line on a terminal");
        add_jobs_option(*sub, request->jobs);
        sub->add_option("GAME", request->game, "The game's archive")->type_name("")->required();
        // A required option bound to a vector takes one MOD or more, so uninstall without a name
        // is a usage error and never reaches change_mods.
        if (command.mods_help != nullptr)
            sub->add_option("MOD", request->mods, command.mods_help)->type_name("")->required();
        // A ValidationError thrown here leaves through app.parse as a ParseError, so main prints
        // it as a usage error before any work has begun. For example, --name "" gives "--name
        // needs a name", and --name X with two MODs gives the other text.
        sub->callback([request, name, &exit_code] {
            // --name names one MOD: several of one name would be refused anyway.
            if (name != nullptr && name->count() > 0 && (request->name.empty() || request->mods.size() != 1))
                throw CLI::ValidationError(request->name.empty()
                                               ? "--name needs a name"
                                               : "--name names one MOD, and more are given");
            exit_code = run_printed(request->game, request->quiet,
                                    [&](Events& events) { return change_mods(events, *request); });
        });
    }
    // The options live in a shared object, as the requests above do, because the callback needs
    // them after this function has returned.
    const auto listed = std::make_shared<ModListOptions>();
    CLI::App* list =
        mod->add_subcommand("list", "The installed mods in load order, what each wins, the conflicts");
    add_json_options(*list, listed->json, "One JSON object");
    list->add_flag("--entries", listed->entries, "What each entry of each mod does, one line each");
    list->add_option("GAME", listed->game, "The game's archive")->type_name("")->required();
    list->callback([listed, &exit_code] {
        exit_code =
            run_printed(listed->game, false, [&](Events& events) { return list_mods(events, *listed); });
    });
    const auto verified = std::make_shared<ModVerifyOptions>();
    CLI::App* verify = mod->add_subcommand(
        "verify", "Check GAME, the kept original and the mods' copies against the state file");
    verify->add_option("GAME", verified->game, "The game's archive")->type_name("")->required();
    verify->callback([verified, &exit_code] {
        exit_code = run_printed(verified->game, false,
                                [&](Events& events) { return verify_mods(events, *verified); });
    });
}
