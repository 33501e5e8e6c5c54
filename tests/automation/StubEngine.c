/* A stand-in for the engine with some of its exports, for the server's handling of an engine
 * that lacks one.  With STUB_REQUESTS it answers sign and verifySignature by writing the
 * request it received to $NOTAR2_STUB_LOG and returning a fixed answer; FreeString notes
 * every string it releases there too.  Without, it offers getVersion only. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Notar2.h"

#define STUB_EXPORT __attribute__((visibility("default")))

#ifdef STUB_REQUESTS

static void note(const char* format, const char* text) {
    const char* path = getenv("NOTAR2_STUB_LOG");
    FILE* log = path != NULL ? fopen(path, "a") : NULL;
    if (log != NULL) {
        fprintf(log, format, text != NULL ? text : "(null)");
        fclose(log);
    }
}

static char* copy(const char* text) {
    char* out = malloc(strlen(text) + 1);
    if (out != NULL) {
        strcpy(out, text);
    }
    return out;
}

static NOTAR_RESULT answer(const char* operation, NOTAR_PROP prop) {
    char numbers[64];
    note("%s", operation);
    note(" files=%s", prop.cFileNames);
    note(" paths=%s", prop.xmlNodePaths);
    snprintf(numbers, sizeof numbers, " type=%d show=%d crl=%d", (int)prop.sigType,
             (int)prop.bShowDlg, (int)prop.bCheckCRL);
    note("%s", numbers);
    note(" uri=%s", prop.cURIId);
    note(" sig=%s", prop.cSigId);
    note(" password=%s\n", prop.hmacPassword);
    NOTAR_RESULT result;
    result.xml = copy("<signed>\xC3\xA9</signed>");
    result.status = copy("10XX");
    result.error = -22;
    return result;
}

STUB_EXPORT NOTAR_RESULT sign(NOTAR_PROP prop) { return answer("sign", prop); }
STUB_EXPORT NOTAR_RESULT verifySignature(NOTAR_PROP prop) { return answer("verify", prop); }

STUB_EXPORT void FreeString(char* text) {
    note("freed %s\n", text);
    free(text);
}

#else

STUB_EXPORT void getVersion(char* buffer) { strcpy(buffer, "Stub 0.1\r\n"); }

#endif
