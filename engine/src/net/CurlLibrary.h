// libcurl, loaded the first time something is fetched instead of with the engine: most
// requests fetch nothing, and mapping libcurl and what it needs was a large part of the
// engine's loading time.  Only its types come from its header; its functions are looked up.
#pragma once

#include <curl/curl.h>

namespace notar2 {

// The functions of libcurl the client uses.
struct CurlFunctions {
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

// libcurl's functions, loading it on the first call; null when it cannot be loaded or lacks
// one of them (nothing can be fetched then).  It stays loaded until the engine is unloaded.
const CurlFunctions* curlFunctions();

}  // namespace notar2
