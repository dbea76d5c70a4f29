/*
 * Fills a table of libcurl function pointers from the shared library and hands it out by
 * reference. The first call to curl_library builds one LoadedCurl, which looks up each function by
 * its exported name and then initialises libcurl; later calls return the table without that work.
 */
#include "platform/curl_library.h"

#include "platform/shared_library.h"

namespace quillane {
namespace {

struct LoadedCurl {
    // Declared before the table and so constructed first; the constructor body needs it for the
    // lookups.
    SharedLibrary library{"libcurl.so.4", "libcurl.so"};
    CurlLibrary table{};

    LoadedCurl() {
        table.easy_init = library.function<CURL*()>("curl_easy_init");
        table.easy_setopt = library.function<CURLcode(CURL*, CURLoption, ...)>("curl_easy_setopt");
        table.easy_getinfo = library.function<CURLcode(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
        table.easy_cleanup = library.function<void(CURL*)>("curl_easy_cleanup");
        table.easy_strerror = library.function<const char*(CURLcode)>("curl_easy_strerror");
        table.slist_append = library.function<curl_slist*(curl_slist*, const char*)>("curl_slist_append");
        table.slist_free_all = library.function<void(curl_slist*)>("curl_slist_free_all");
        table.multi_init = library.function<CURLM*()>("curl_multi_init");
        table.multi_add_handle = library.function<CURLMcode(CURLM*, CURL*)>("curl_multi_add_handle");
        table.multi_remove_handle = library.function<CURLMcode(CURLM*, CURL*)>("curl_multi_remove_handle");
        table.multi_perform = library.function<CURLMcode(CURLM*, int*)>("curl_multi_perform");
        table.multi_poll =
            library.function<CURLMcode(CURLM*, curl_waitfd[], unsigned int, int, int*)>("curl_multi_poll");
        table.multi_info_read = library.function<CURLMsg*(CURLM*, int*)>("curl_multi_info_read");
        table.multi_cleanup = library.function<CURLMcode(CURLM*)>("curl_multi_cleanup");
        table.multi_strerror = library.function<const char*(CURLMcode)>("curl_multi_strerror");

        // Not in the table, because it runs once here, after the other lookups and before a caller
        // can create a handle.
        const auto global_init = library.function<CURLcode(long)>("curl_global_init");
        if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw LibraryUnavailable("libcurl failed to initialise");
    }
};

}  // namespace

// A static whose initialiser throws stays unset, so the next call starts afresh; threads that
// arrive during the first call wait for it.
const CurlLibrary& curl_library() {
    // Never unloaded: libcurl keeps global state and threads that outlive any one request.
    static const LoadedCurl* loaded = new LoadedCurl();
    return loaded->table;
}

}  // namespace quillane
