// Quillane: an interactive, bilingual console assistant.
#include "app/fatal_error.h"
#include "app/paths.h"
#include "console/console.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

int main() {
    using namespace quillane;
    reserve_standard_descriptors();
    install_interrupt_handler();
    ignore_broken_pipes();
    int status = 0;
    try {
        console();
        try {
            fix_data_file_paths();
            status = run_with_fatal_error_handler();
        } catch (const DataFolderError& failure) {
            report_data_folder_failure(failure);
            status = 1;
        }
    } catch (const Interrupted&) {
        // Ctrl+C before the loop runs (the language prompt, a pause) ends the process at once.
        status = 130;
    }
    console().flush();
    return status;
}
