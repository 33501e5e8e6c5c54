/* An XPath module of another version, as an older install would leave beside the engine: the
 * engine must refuse it before calling any of its functions. */
#include <notar2/XPathModuleInterface.h>
#include <string.h>

static int start(char* why, size_t whySize) {
    if (why != NULL && whySize > 0) {
        strncpy(why, "started although its version differs", whySize - 1);
        why[whySize - 1] = '\0';
    }
    return NOTAR2_XPATH_START_FAILED;
}

static void stop(void) {}

/* Its other functions are never reached: the version is checked first. */
static const Notar2XPathModule kModule = {NOTAR2_XPATH_MODULE_VERSION + 1, start, stop, NULL, NULL};

__attribute__((visibility("default"))) const Notar2XPathModule* notar2_xpath_module(void) {
    return &kModule;
}
