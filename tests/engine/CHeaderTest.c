/* Notar2.h compiled as C: the records have the layout a C caller sees, and the exports can be
 * bound by the header's names and called through the header's function types. */
#include "Notar2.h"

#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#define PTR sizeof(void*)
/* Rounds n up to a multiple of a by integer division: with 8-byte pointers ALIGN_UP(22, 8) is 29 /
   8 * 8 = 24. */
#define ALIGN_UP(n, a) (((n) + (a)-1) / (a) * (a))

/* These assertions fix the binary layout in units of the pointer size, so they hold for 32-bit and
   64-bit builds alike. Moving, resizing or inserting a field stops the compilation here before it
   can break callers that were built against the old layout. */
_Static_assert(offsetof(NOTAR_PROP, cFileNames) == 0, "cFileNames");
_Static_assert(offsetof(NOTAR_PROP, xmlNodePaths) == PTR, "xmlNodePaths");
_Static_assert(offsetof(NOTAR_PROP, sigType) == 2 * PTR, "sigType");
_Static_assert(offsetof(NOTAR_PROP, bShowDlg) == 2 * PTR + 4, "bShowDlg");
_Static_assert(offsetof(NOTAR_PROP, bCheckCRL) == 2 * PTR + 5, "bCheckCRL");
/* The two flags end at 2 * PTR + 6, and the next pointer starts at the following pointer boundary:
   22 becomes 24 with 8-byte pointers, 14 becomes 16 with 4-byte ones. */
_Static_assert(offsetof(NOTAR_PROP, cURIId) == ALIGN_UP(2 * PTR + 6, PTR), "cURIId");
_Static_assert(offsetof(NOTAR_PROP, cSigId) == ALIGN_UP(2 * PTR + 6, PTR) + PTR, "cSigId");
_Static_assert(offsetof(NOTAR_PROP, hmacPassword) == ALIGN_UP(2 * PTR + 6, PTR) + 2 * PTR,
               "hmacPassword");
_Static_assert(sizeof(NOTAR_PROP) == ALIGN_UP(2 * PTR + 6, PTR) + 3 * PTR, "NOTAR_PROP size");
_Static_assert(offsetof(NOTAR_RESULT, xml) == 0, "xml");
_Static_assert(offsetof(NOTAR_RESULT, status) == PTR, "status");
_Static_assert(offsetof(NOTAR_RESULT, error) == 2 * PTR, "error");
/* The 4-byte error is followed by padding up to pointer alignment, so with 8-byte pointers the
   record takes 24 bytes and not 20. */
_Static_assert(sizeof(NOTAR_RESULT) == ALIGN_UP(2 * PTR + 4, PTR), "NOTAR_RESULT size");
_Static_assert(offsetof(NOTAR_OPTIONS, cbSize) == 0, "cbSize");
_Static_assert(offsetof(NOTAR_OPTIONS, digestAlgorithm) == PTR, "digestAlgorithm");
_Static_assert(offsetof(NOTAR_OPTIONS, profile) == 2 * PTR, "profile");
_Static_assert(offsetof(NOTAR_OPTIONS, timestampUrl) == 3 * PTR, "timestampUrl");
_Static_assert(offsetof(NOTAR_OPTIONS, progress) == 4 * PTR, "progress");
_Static_assert(offsetof(NOTAR_OPTIONS, progressContext) == 5 * PTR, "progressContext");
/* The size of a version equals the offset of the first field added after it, here signatureScheme,
   so new fields may only be appended. */
_Static_assert(NOTAR_OPTIONS_V3_SIZE == 6 * PTR, "NOTAR_OPTIONS_V3_SIZE");
_Static_assert(offsetof(NOTAR_OPTIONS, signatureScheme) == 6 * PTR, "signatureScheme");
_Static_assert(NOTAR_OPTIONS_V4_SIZE == 7 * PTR, "NOTAR_OPTIONS_V4_SIZE");
_Static_assert(offsetof(NOTAR_OPTIONS, reportFormat) == 7 * PTR, "reportFormat");
_Static_assert(offsetof(NOTAR_OPTIONS, validationTime) == 8 * PTR, "validationTime");
_Static_assert(offsetof(NOTAR_OPTIONS, policyFile) == 9 * PTR, "policyFile");
/* The newest version must cover the whole record; a field added at the end fails here until a
   further version size is defined. */
_Static_assert(NOTAR_OPTIONS_V5_SIZE == sizeof(NOTAR_OPTIONS), "NOTAR_OPTIONS size");
_Static_assert(SIG_TYPE_DETACHED == 0 && SIG_TYPE_ENVELOPED == 1 && SIG_TYPE_ENVELOPING == 2,
               "signature types");

static int failures = 0;

/* Counts a failure and carries on, so one run reports every broken check; main turns the count
   into the exit code. */
static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* Counts its calls and cancels at the first report of the reading. */
static int cancelReading(void* context, uint64_t done, uint64_t total, int phase) {
    (void)done;
    (void)total;
    ++*(int*)context;
    /* A non-zero return asks the engine to stop; reports of other phases would be let through. */
    return phase == NOTAR_PHASE_READING;
}

int main(void) {
    /* RTLD_NOW resolves the library's symbols at once, so a missing dependency shows up here and
       not in the middle of a call. */
    void* engine = dlopen(NOTAR2_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (engine == NULL) {
        fprintf(stderr, "cannot load the engine: %s\n", dlerror());
        return 1;
    }
    /* POSIX's way to turn dlsym's object pointer into a function pointer. */
    NOTAR2_SIGN_FN signFn;
    NOTAR2_FREESTRING_FN freeFn;
    NOTAR2_GETVERSION_FN versionFn;
    NOTAR2_GETERRORMSG_FN errorFn;
    NOTAR2_VERIFYWITHOPTIONS_FN verifyFn;
    *(void**)&signFn = dlsym(engine, NOTAR2_SIGN_SYMBOL);
    *(void**)&freeFn = dlsym(engine, NOTAR2_FREESTRING_SYMBOL);
    *(void**)&versionFn = dlsym(engine, NOTAR2_GETVERSION_SYMBOL);
    *(void**)&errorFn = dlsym(engine, NOTAR2_GETERRORMSG_SYMBOL);
    *(void**)&verifyFn = dlsym(engine, NOTAR2_VERIFYWITHOPTIONS_SYMBOL);
    /* The calls below run only if this passes, since a null pointer here would crash the program
       in place of reporting a failure. */
    check(signFn && freeFn && versionFn && errorFn && verifyFn, "all exports bound");
    if (failures == 0) {
        char buffer[NOTAR2_TEXT_BUFFER_SIZE];
        versionFn(buffer);
        check(strncmp(buffer, "Notar 2.0 ", 10) == 0, "version text");

        /* Every field set, so a misplaced field would change the outcome. */
        NOTAR_PROP prop;
        /* In C source this is two backslashes between folder and file name, not four. */
        prop.cFileNames = "folder\\\\file.txt";
        prop.xmlNodePaths = "0;X;";
        prop.sigType = SIG_TYPE_ENVELOPING;
        prop.bShowDlg = 1;
        prop.bCheckCRL = 1;
        prop.cURIId = "id";
        prop.cSigId = "sig";
        prop.hmacPassword = "secret";
        NOTAR_RESULT result = signFn(prop);
        /* A refused call hands out no strings: both pointers are null and only the error code
           tells what happened. */
        check(result.error == -44 && result.xml == NULL && result.status == NULL, "refusal");
        /* Both pointers are null here, so the export has to accept null. */
        freeFn(result.xml);
        freeFn(result.status);

        /* The record is used again with only the file name and the node paths changed, so the
           different code comes from those two. */
        prop.cFileNames = "doc.xml";
        prop.xmlNodePaths = "";
        result = signFn(prop);
        check(result.error == -47, "xml file without node paths");

        /* A refusal leaves no message behind: the call itself reports 1 and writes an empty
           string. */
        check(errorFn(buffer) == 1 && buffer[0] == '\0', "no message after refusals");

        /* A C callback in the options' third version, reached through its context. */
        int calls = 0;
        NOTAR_OPTIONS options;
        /* Zeroing first leaves every field that is not set below as null or 0. */
        memset(&options, 0, sizeof options);
        /* The engine learns from cbSize how much of the record the caller knows, so it must be set
           before the call. */
        options.cbSize = sizeof options;
        options.progress = cancelReading;
        options.progressContext = &calls;
        NOTAR_PROP document;
        memset(&document, 0, sizeof document);
        document.cFileNames = "missing.xml";
        result = verifyFn(document, &options);
        /* A count of 1 shows that the first report already belonged to the reading and that no
           other followed the cancellation. The file does not exist, yet the result is the code for
           cancelling. */
        check(result.error == -64 && result.xml == NULL && result.status == NULL && calls == 1,
              "verification cancelled by a C callback");
    }
    /* Unloading comes last, as the bound function pointers are of no use afterwards. */
    dlclose(engine);
    return failures == 0 ? 0 : 1;
}
