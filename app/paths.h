// app/paths.h: the data folder and the paths of the data files, fixed once at start.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillane {

inline constexpr std::string_view APP_DATA_FOLDER_NAME = "Quillane";

// The data folder cannot be reached or created.
struct DataFolderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `filename` inside the data folder, creating the folder (and its parents) when nothing
// exists there; the folder itself, ending in a separator, for an empty name.
// Throws DataFolderError.
std::string get_app_data_path(std::string_view filename = "");

extern std::string SETTINGS_FILE;
extern std::string TODO_FILE;
extern std::string CONFIG_FILE;

// Computes the three paths, in that order. Throws DataFolderError.
void fix_data_file_paths();

// Appends the failure to the start-up log in the current folder, then prints the
// data-folder failure texts and pauses. Returns false when the pause met the end of input.
bool report_data_folder_failure(const DataFolderError& failure);

}  // namespace quillane
