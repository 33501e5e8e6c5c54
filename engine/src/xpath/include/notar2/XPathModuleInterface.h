/*
 * XPathModuleInterface.h - the interface between the engine and its XPath module.
 *
 * Xalan is the only library of the engine that most requests never need, and mapping it was
 * a large part of loading the engine.  So the XPath module (libnotar2xpath.so) is the only
 * code that links Xalan, and the engine loads it from its own folder the first time a request
 * needs XPath, then stops and unloads it when the engine terminates.
 *
 * The module starts Xalan on top of the engine's Xerces, which must be started first and
 * terminated only after the module has stopped.  No function lets an exception out.
 */
#ifndef NOTAR2_XPATH_MODULE_INTERFACE_H
#define NOTAR2_XPATH_MODULE_INTERFACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NOTAR2_XPATH_LIBRARY_NAME "libnotar2xpath.so"
#define NOTAR2_XPATH_MODULE_SYMBOL "notar2_xpath_module"
/* The engine takes a module of this version only: the two are built and installed together. */
#define NOTAR2_XPATH_MODULE_VERSION 1

/* Results of start. */
#define NOTAR2_XPATH_OK 0
#define NOTAR2_XPATH_START_FAILED 1

typedef struct Notar2XPathModule {
    int version; /* NOTAR2_XPATH_MODULE_VERSION */

    /* Starts Xalan: its XPath evaluator, then its transformer.  On failure whatever had
     * started is stopped again, and when `why` is not null a message (UTF-8, cut to fit,
     * terminated) is written there.  Returns NOTAR2_XPATH_OK or NOTAR2_XPATH_START_FAILED. */
    int (*start)(char* why, size_t whySize);

    /* Stops what start started, in reverse order; nothing when it is not started. */
    void (*stop)(void);
} Notar2XPathModule;

typedef const Notar2XPathModule* (*Notar2XPathModuleFn)(void);

/* Exported by the module under NOTAR2_XPATH_MODULE_SYMBOL. */
const Notar2XPathModule* notar2_xpath_module(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NOTAR2_XPATH_MODULE_INTERFACE_H */
