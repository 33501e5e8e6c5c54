#include "runtime/XmlRuntime.h"

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <memory>

#include "runtime/Trace.h"

namespace notar2 {
namespace {

// How far start-up got, so that termination undoes exactly what was done.
enum class Stage { None, Xerces, XPath, Transformer, Security };

// Ample for documents that use entities, and a quick end to those built to explode.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

Stage gStage = Stage::None;
xercesc::XercesDOMParser* gParser = nullptr;
xercesc::SecurityManager* gParserLimits = nullptr;

void createSharedParser() {
    gParser = new xercesc::XercesDOMParser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager);
    gParser->setDoNamespaces(true);
    gParser->setCreateEntityReferenceNodes(true);
    // Documents come from outside: a document may not make the parser read other files or
    // the network, nor expand entities without bound.
    gParser->setLoadExternalDTD(false);
    gParser->setDisableDefaultEntityResolution(true);
    gParserLimits = new xercesc::SecurityManager();
    gParserLimits->setEntityExpansionLimit(kEntityExpansionLimit);
    gParser->setSecurityManager(gParserLimits);
}

}  // namespace

bool startXmlLibraries() {
    bool complete = true;
    try {
        xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale);
        gStage = Stage::Xerces;
        xalanc::XPathEvaluator::initialize();
        gStage = Stage::XPath;
        xalanc::XalanTransformer::initialize();
        gStage = Stage::Transformer;
        XSECPlatformUtils::Initialise();
        gStage = Stage::Security;
    } catch (...) {
        writeTrace("Error during initialisation of Xerces.\r\n");
        complete = false;
    }
    // Without Xerces there can be no parser; requests then fail in their own library calls.
    if (gStage != Stage::None) {
        try {
            createSharedParser();
        } catch (...) {
            gParser = nullptr;
        }
    }
    return complete;
}

void stopXmlLibraries() {
    delete gParser;
    gParser = nullptr;
    delete gParserLimits;
    gParserLimits = nullptr;
    // Each case falls through to undo the earlier stages as well.
    switch (gStage) {
        case Stage::Security:
            XSECPlatformUtils::Terminate();
            [[fallthrough]];
        case Stage::Transformer:
            xalanc::XalanTransformer::terminate();
            [[fallthrough]];
        case Stage::XPath:
            xalanc::XPathEvaluator::terminate();
            [[fallthrough]];
        case Stage::Xerces:
            xercesc::XMLPlatformUtils::Terminate();
            [[fallthrough]];
        case Stage::None:
            break;
    }
    gStage = Stage::None;
}

xercesc::XercesDOMParser* sharedParser() { return gParser; }

}  // namespace notar2
