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
 *
 * Nodes cross as `const void*`: each is a `const xercesc::DOMNode*` (the document too, as a
 * DOMNode, which is not at the address of its DOMDocument), shared by the engine and the module
 * through the one Xerces library.  Only Notar2XPathQuery.document is a DOMDocument pointer.
 */
#ifndef NOTAR2_XPATH_MODULE_INTERFACE_H
#define NOTAR2_XPATH_MODULE_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NOTAR2_XPATH_LIBRARY_NAME "libnotar2xpath.so"
#define NOTAR2_XPATH_MODULE_SYMBOL "notar2_xpath_module"
/* The engine takes a module of this version only: the two are built and installed together. */
#define NOTAR2_XPATH_MODULE_VERSION 3

/* Results of start, evaluate and filter. */
#define NOTAR2_XPATH_OK 0
#define NOTAR2_XPATH_START_FAILED 1
/* The expression is wrong or its evaluation failed; the message says why. */
#define NOTAR2_XPATH_FAILED 2
/* A limit of Notar2XPathBudget was reached; the message names it. */
#define NOTAR2_XPATH_LIMIT 3
/* The budget's poll function asked to stop, and the evaluation was ended. */
#define NOTAR2_XPATH_CANCELLED 4

/* Called on the caller's thread about every tenth of a second while an evaluation runs;
 * nonzero stops it. */
typedef int (*Notar2XPathPollFn)(void* context);

/* What one request may spend on XPath, shared by all its evaluations. */
typedef struct Notar2XPathBudget {
    /* Milliseconds of CLOCK_MONOTONIC after which evaluation stops. */
    int64_t deadlineMs;
    /* The whole budget in milliseconds, for the message that names it. */
    int64_t totalMs;
    /* Bytes one evaluation may hold at once. */
    size_t maxBytes;
    /* Nodes one result may hold. */
    size_t maxNodes;
    /* Null, or asked while evaluations run whether the caller wants them stopped. */
    Notar2XPathPollFn poll;
    void* pollContext;
} Notar2XPathBudget;

/* One XPath 1.0 expression over a Xerces document. */
typedef struct Notar2XPathQuery {
    const void* document;       /* xercesc::DOMDocument */
    const void* context;        /* the context node: the document or an element */
    const void* here;           /* the node here() gives, or null for no here() */
    const uint16_t* expression; /* UTF-16 (XMLCh), terminated */
    /* The expression's namespace context: prefix, URI, prefix, URI ... then a null prefix. */
    const uint16_t* const* namespaces;
    /* Nonzero: the expression is a predicate, and the result is every node at or below the
     * context node (attributes and namespace nodes included) for which it is true, the way
     * the XPath transform reads it.  Zero: the expression's own node set. */
    int predicate;
} Notar2XPathQuery;

/* Receives the result's nodes, each once, in no particular order. */
typedef void (*Notar2XPathNodeFn)(void* sink, const void* node);
/* Tells whether a node belongs to an input node set. */
typedef int (*Notar2XPathMemberFn)(void* set, const void* node);

/* The operations of an XPath Filter 2.0 step. */
#define NOTAR2_XPATH_INTERSECT 0
#define NOTAR2_XPATH_SUBTRACT 1
#define NOTAR2_XPATH_UNION 2

typedef struct Notar2XPathFilterStep {
    Notar2XPathQuery query; /* evaluated with the document as context, predicate 0 */
    int operation;          /* NOTAR2_XPATH_INTERSECT, _SUBTRACT or _UNION */
} Notar2XPathFilterStep;

/* The input node set of a filter: a subtree (document or element) when `apex` is not null,
 * else the nodes for which member(set, node) is nonzero. */
typedef struct Notar2XPathInput {
    const void* apex;
    Notar2XPathMemberFn member;
    void* set;
} Notar2XPathInput;

typedef struct Notar2XPathModule {
    int version; /* NOTAR2_XPATH_MODULE_VERSION */

    /* Starts Xalan: its XPath evaluator, then its transformer.  On failure whatever had
     * started is stopped again, and when `why` is not null a message (UTF-8, cut to fit,
     * terminated) is written there.  Returns NOTAR2_XPATH_OK or NOTAR2_XPATH_START_FAILED. */
    int (*start)(char* why, size_t whySize);

    /* Stops what start started, in reverse order; nothing when it is not started. */
    void (*stop)(void);

    /* Evaluates one expression within the budget and gives each node of its result to
     * add(sink, node).  The document is only read.  Returns NOTAR2_XPATH_OK, or
     * NOTAR2_XPATH_FAILED, NOTAR2_XPATH_LIMIT or NOTAR2_XPATH_CANCELLED with a message in
     * `why`; then some nodes may have been given already. */
    int (*evaluate)(const Notar2XPathQuery* query, const Notar2XPathBudget* budget,
                    Notar2XPathNodeFn add, void* sink, char* why, size_t whySize);

    /* XPath Filter 2.0: evaluates the steps, then gives add(sink, node) every node of the
     * input that the steps, applied in order to the document, keep (a node is in a step's
     * set when it or an ancestor is in the expression's result).  Same results as evaluate. */
    int (*filter)(const Notar2XPathFilterStep* steps, size_t count, const Notar2XPathInput* input,
                  const Notar2XPathBudget* budget, Notar2XPathNodeFn add, void* sink, char* why,
                  size_t whySize);
} Notar2XPathModule;

typedef const Notar2XPathModule* (*Notar2XPathModuleFn)(void);

/* Exported by the module under NOTAR2_XPATH_MODULE_SYMBOL. */
const Notar2XPathModule* notar2_xpath_module(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NOTAR2_XPATH_MODULE_INTERFACE_H */
