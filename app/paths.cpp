/*
 * Finds the per-user data folder for the platform, creates it on demand and fixes the paths of the
 * data files in it. fix_data_file_paths must run before settings are loaded or saved, because the
 * three globals are empty until then. Failures to reach the folder leave as DataFolderError, which
 * report_data_folder_failure logs in the current folder, since the data folder itself is out of
 * reach.
 */
#include "app/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include "app/plain_output.h"

namespace quillane {

std::string SETTINGS_FILE;
std::string TODO_FILE;
std::string CONFIG_FILE;

namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path home_folder() {
    // An unset and an empty HOME count the same, and both lead to the password database.
    if (const std::string home = environment("HOME"); !home.empty()) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    throw DataFolderError("the home folder is unknown");
}

fs::path data_root() {
#if defined(_WIN32)
    if (const char* app_data = std::getenv("APPDATA")) return app_data;
    return home_folder() / "AppData" / "Roaming";
#elif defined(__APPLE__)
    return home_folder() / "Library" / "Application Support";
#else
    // A relative XDG_CONFIG_HOME is ignored, as the base-directory convention says.
    if (const fs::path xdg = environment("XDG_CONFIG_HOME"); !xdg.empty() && xdg.is_absolute()) return xdg;
    return home_folder() / ".config";
#endif
}

}  // namespace

std::string get_app_data_path(std::string_view filename) {
    try {
        const fs::path folder = data_root() / APP_DATA_FOLDER_NAME;
        if (!fs::exists(folder)) fs::create_directories(folder);
        return (folder / filename).string();
    } catch (const fs::filesystem_error& failure) {
        const std::string path = failure.path1().string();
        const std::string reason = failure.code().message();
        // With a path the text reads like "Permission denied: '/home/u/.config/Quillane'"; without
        // one, the reason stands alone.
        throw DataFolderError(path.empty() ? reason : reason + ": '" + path + "'");
    } catch (const std::exception& failure) {
        // Also catches the DataFolderError from home_folder and throws it again with the same
        // text.
        throw DataFolderError(failure.what());
    }
}

void fix_data_file_paths() {
    SETTINGS_FILE = get_app_data_path("settings.json");
    TODO_FILE = get_app_data_path("todolist.json");
    CONFIG_FILE = get_app_data_path("config.ini");
}

bool report_data_folder_failure(const DataFolderError& failure) {
    const std::string detail = failure.what();
    try {
        // Made absolute so that the message can show the user the full path.
        const fs::path log_path = fs::absolute("Torvek_startup_error.log");
        std::ofstream log(log_path, std::ios::app);
        log << local_time_text() << " - Critical Error: Cannot access user data folder: " << detail << '\n';
        log.close();
        if (log) print_plain("Critical Error log saved to: " + log_path.string());
    } catch (const std::exception&) {
        // The start-up log is a courtesy; the message below is what matters.
    }
    print_plain("Critical Error: Cannot access user data folder: " + detail);
    return pause_for_enter();
}

}  // namespace quillane
