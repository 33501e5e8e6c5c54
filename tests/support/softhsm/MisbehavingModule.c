/* A PKCS#11 module that misbehaves, for the tests of how the toolkit copes: by default its
 * C_Initialize fails; with NOTAR2_TEST_MODULE_HANG set it initialises and then never returns
 * from C_GetSlotList, as a module stuck on a dead reader does. */
#include <p11-kit/pkcs11.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int hangs(void) {
    const char* value = getenv("NOTAR2_TEST_MODULE_HANG");
    return value != NULL && *value != '\0';
}

static CK_RV initialize(CK_VOID_PTR args) {
    (void)args;
    return hangs() ? CKR_OK : CKR_GENERAL_ERROR;
}

static CK_RV finalize(CK_VOID_PTR reserved) {
    (void)reserved;
    return CKR_OK;
}

static CK_RV getInfo(CK_INFO_PTR info) {
    memset(info, ' ', sizeof *info);
    info->cryptokiVersion.major = 2;
    info->cryptokiVersion.minor = 40;
    info->flags = 0;
    info->libraryVersion.major = 1;
    info->libraryVersion.minor = 0;
    return CKR_OK;
}

static CK_RV getSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR slots, CK_ULONG_PTR count) {
    (void)tokenPresent;
    (void)slots;
    (void)count;
    for (;;) {
        pause();
    }
}

static CK_FUNCTION_LIST functions = {
    .version = {2, 40},
    .C_Initialize = initialize,
    .C_Finalize = finalize,
    .C_GetInfo = getInfo,
    .C_GetSlotList = getSlotList,
};

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (list == NULL) {
        return CKR_ARGUMENTS_BAD;
    }
    *list = &functions;
    return CKR_OK;
}
